/*
 * Implements the Variant's named constructors, array access and conversions. Each narrow integer
 * kind is built as a wider Variant and then retagged through Tagged, so every integer kind keeps
 * its value in number_.i64 and each conversion reads that one field. Copies of an array share one
 * element vector through a shared_ptr, and the non-const At gives that Variant its own copy before
 * handing out a writable element. Conversions switch on the tag, parse text with the SysUtils
 * string functions and raise EVariantError for tags they do not handle.
 */
#include "platform/rtl/Variant.h"

namespace {

// The one error that every conversion raises for a tag it has no case for.
EVariantError TypeConversionError()
{
    return EVariantError("Invalid variant type conversion");
}

} // namespace

Variant Variant::Null()
{
    // Null carries no value. ToString gives an empty string for it, but the numeric conversions
    // send it to their default case, and that case throws.
    return Tagged(Variant(), varNull);
}

Variant Variant::FromSmallint(int16_t value)
{
    return Tagged(Variant(static_cast<int32_t>(value)), varSmallint);
}

Variant Variant::FromShortInt(int8_t value)
{
    return Tagged(Variant(static_cast<int32_t>(value)), varShortInt);
}

Variant Variant::FromByte(uint8_t value)
{
    return Tagged(Variant(static_cast<int32_t>(value)), varByte);
}

Variant Variant::FromWord(uint16_t value)
{
    return Tagged(Variant(static_cast<int32_t>(value)), varWord);
}

Variant Variant::FromLongWord(uint32_t value)
{
    // Uses the int64_t constructor because a LongWord above INT32_MAX, such as 4000000000, would
    // wrap if it were cast to int32_t.
    return Tagged(Variant(static_cast<int64_t>(value)), varLongWord);
}

Variant Variant::FromSingle(float value)
{
    // A float has its own union member, so varSingle is built directly here rather than retagged.
    // The conversions read number_.f32 for this tag.
    Variant v;
    v.type_ = varSingle;
    v.number_.f32 = value;
    return v;
}

Variant Variant::FromOleStr(std::string value)
{
    return Tagged(Variant(std::move(value)), varOleStr);
}

Variant Variant::CreateArray(int32_t low, int32_t high)
{
    // high may be one less than low, which gives an empty array; for example, low 1 and high 0
    // gives size 0. Any lower high throws.
    if (high < low - 1)
        throw EVariantError("Invalid argument");
    Variant v;
    // IsArray tests only the varArray bit; varVariant marks the elements as Variants.
    v.type_ = varArray | varVariant;
    v.lowBound_ = low;
    // The size is worked out in 64 bits because high - low + 1 for the full int32_t range is 2^32,
    // which does not fit in int32_t.
    v.items_ = std::make_shared<std::vector<Variant>>(static_cast<size_t>(int64_t(high) - low + 1));
    return v;
}

void Variant::RequireArray() const
{
    // Fails both for a non-array tag and for an array tag that has no vector behind it.
    if (!IsArray() || !items_)
        throw EVariantError("Variant is not an array");
}

int32_t Variant::ArrayLowBound() const
{
    RequireArray();
    return lowBound_;
}

int32_t Variant::ArrayHighBound() const
{
    RequireArray();
    // With low bound 5 and three items the result is 7. An empty array made with low 1 gives 0,
    // one below its low bound.
    return static_cast<int32_t>(lowBound_ + static_cast<int64_t>(items_->size()) - 1);
}

const Variant& Variant::At(int32_t index) const
{
    RequireArray();
    // The offset is computed in 64 bits so that extreme values of index and lowBound_ cannot
    // overflow before the range check.
    const int64_t i = int64_t(index) - lowBound_;
    if (i < 0 || i >= static_cast<int64_t>(items_->size()))
        throw EVariantError("Variant array index out of bounds");
    return (*items_)[static_cast<size_t>(i)];
}

Variant& Variant::At(int32_t index)
{
    RequireArray();
    const int64_t i = int64_t(index) - lowBound_;
    if (i < 0 || i >= static_cast<int64_t>(items_->size()))
        throw EVariantError("Variant array index out of bounds");
    // Copies of a Variant share nothing once written to.
    if (items_.use_count() > 1)
        items_ = std::make_shared<std::vector<Variant>>(*items_);
    // After the copy-on-write above, the vector belongs to this Variant alone, so a write through
    // this reference changes no other copy.
    return (*items_)[static_cast<size_t>(i)];
}

std::string Variant::ToString() const
{
    switch (type_) {
    case varEmpty:
    case varNull:
        return std::string();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // Every integer kind, Boolean aside, reads i64, because Tagged kept the storage of the
        // wider constructor.
        return IntToStr(number_.i64);
    case varSingle:
        return FloatToStr(number_.f32, 7);
    case varDouble:
        return FloatToStr(number_.f64);
    case varCurrency:
        return CurrToStr(Currency::FromUnits(number_.i64));
    case varDate:
        return DateTimeToStr(TDateTime{number_.f64});
    case varBoolean:
        // The bool constructor stores 1 or 0, but any nonzero i64 prints "True".
        return number_.i64 ? "True" : "False";
    case varOleStr:
    case varString:
        return text_;
    default:
        throw TypeConversionError();
    }
}

int64_t Variant::ToInt64() const
{
    switch (type_) {
    case varEmpty:
        return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return number_.i64;
    case varBoolean:
        // True converts to -1, not to the stored 1.
        return number_.i64 ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate: {
        int64_t r = 0;
        // A Single is rounded from its float member and the other two from the double member. A
        // false result from RoundHalfEven becomes a conversion error.
        if (!RoundHalfEven(type_ == varSingle ? number_.f32 : number_.f64, r))
            throw TypeConversionError();
        return r;
    }
    case varCurrency: {
        int64_t r = 0;
        // Currency keeps whole units scaled by Currency::Scale, so the units are divided back into
        // a value before they are rounded.
        RoundHalfEven(static_cast<double>(number_.i64) / Currency::Scale, r);
        return r;
    }
    case varOleStr:
    case varString:
        return StrToInt64(text_);
    default:
        throw TypeConversionError();
    }
}

int32_t Variant::ToInteger() const
{
    // Text is parsed straight to 32 bits by StrToInt. Every other tag goes through ToInt64 and
    // then the range check below.
    if (type_ == varOleStr || type_ == varString)
        return StrToInt(text_);
    const int64_t v = ToInt64();
    // For example, an Int64 of 3000000000 raises "Arithmetic overflow" rather than wrapping.
    if (v < INT32_MIN || v > INT32_MAX)
        throw EVariantError("Arithmetic overflow");
    return static_cast<int32_t>(v);
}

double Variant::ToDouble() const
{
    switch (type_) {
    case varEmpty:
        return 0.0;
    case varSingle:
        return number_.f32;
    case varDouble:
    case varDate:
        return number_.f64;
    case varCurrency:
        return static_cast<double>(number_.i64) / Currency::Scale;
    case varOleStr:
    case varString:
        return StrToFloat(text_);
    default:
        // Integer kinds, Boolean and Currency land here, so True gives -1.0. Null and unknown tags
        // throw from ToInt64.
        return static_cast<double>(ToInt64());
    }
}

bool Variant::ToBoolean() const
{
    switch (type_) {
    case varEmpty:
        return false;
    case varSingle:
    case varDouble:
    case varDate:
        return ToDouble() != 0.0;
    case varOleStr:
    case varString: {
        std::string upper;
        // Only ASCII letters are uppercased, so "true", "True" and "TRUE" all match and other
        // bytes stay as they are.
        for (char c : text_)
            upper += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        if (upper == "TRUE")
            return true;
        if (upper == "FALSE")
            return false;
        int64_t number = 0;
        // Other text is accepted as an integer: "0" gives false and "12" gives true. Anything else
        // throws.
        if (TryStrToInt64(text_, number))
            return number != 0;
        throw TypeConversionError();
    }
    default:
        return ToInt64() != 0;
    }
}

Currency Variant::ToCurrency() const
{
    switch (type_) {
    case varCurrency:
        return Currency::FromUnits(number_.i64);
    case varOleStr:
    case varString:
        return StrToCurr(text_);
    case varSingle:
    case varDouble:
    case varDate:
        return Currency::FromDouble(ToDouble());
    default:
        // Non-floating kinds go through ToInt64, so a Boolean True becomes a currency of -1.
        return Currency::FromDouble(static_cast<double>(ToInt64()));
    }
}

TDateTime Variant::ToDateTime() const
{
    if (type_ == varOleStr || type_ == varString)
        return StrToDateTime(text_);
    // A value that is not text becomes a TDateTime from its double value, so an Integer 2 gives
    // TDateTime{2.0}.
    return TDateTime{ToDouble()};
}

bool Variant::operator==(const Variant& other) const
{
    // Different tags are never equal, so Integer 1 and Int64 1 compare unequal.
    if (type_ != other.type_)
        return false;
    if (IsArray()) {
        if (lowBound_ != other.lowBound_ || !items_ || !other.items_)
            return items_ == other.items_ && lowBound_ == other.lowBound_;
        // Compares element by element through the vector's operator==, which calls this operator
        // on each pair.
        return *items_ == *other.items_;
    }
    switch (type_) {
    case varEmpty:
    case varNull:
        return true;
    case varSingle:
        return number_.f32 == other.number_.f32;
    case varDouble:
    case varDate:
        return number_.f64 == other.number_.f64;
    case varOleStr:
    case varString:
        return text_ == other.text_;
    default:
        // Integer kinds, Boolean and Currency all compare their i64 storage.
        return number_.i64 == other.number_.i64;
    }
}
