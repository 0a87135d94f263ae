#pragma once

// The class library's Variant: a tagged value of one of the simple types, or a
// one-dimensional array of Variants. Type codes are the class library's.

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TVarType = uint16_t;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varTypeMask = 0x0FFF;

class Variant
{
public:
    Variant() = default; // Unassigned
    Variant(int32_t value) : type_(varInteger) { number_.i64 = value; }
    Variant(int64_t value) : type_(varInt64) { number_.i64 = value; }
    Variant(double value) : type_(varDouble) { number_.f64 = value; }
    Variant(bool value) : type_(varBoolean) { number_.i64 = value ? 1 : 0; }
    Variant(Currency value) : type_(varCurrency) { number_.i64 = value.Units; }
    Variant(TDateTime value) : type_(varDate) { number_.f64 = value.Value; }
    Variant(std::string value) : type_(varString), text_(std::move(value)) {}
    Variant(const char* value) : type_(varString), text_(value) {}

    static Variant Null();
    static Variant FromSmallint(int16_t value);
    static Variant FromShortInt(int8_t value);
    static Variant FromByte(uint8_t value);
    static Variant FromWord(uint16_t value);
    static Variant FromLongWord(uint32_t value);
    static Variant FromSingle(float value);
    // Text held as the wide string type; stored as UTF-8 on this platform.
    static Variant FromOleStr(std::string value);
    // A one-dimensional array of Variants with bounds low..high, all Unassigned.
    static Variant CreateArray(int32_t low, int32_t high);

    TVarType VarType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsArray() const { return (type_ & varArray) != 0; }

    // Raw access by type; no conversion.
    int64_t RawInteger() const { return number_.i64; }
    double RawDouble() const { return number_.f64; }
    float RawSingle() const { return number_.f32; }
    const std::string& RawText() const { return text_; }

    // Array access; EVariantError for a Variant that is not an array or an
    // index outside the bounds.
    int32_t ArrayLowBound() const;
    int32_t ArrayHighBound() const;
    const Variant& At(int32_t index) const;
    Variant& At(int32_t index);

    // Conversions; EVariantError or EConvertError when the value does not convert.
    std::string ToString() const;
    int32_t ToInteger() const;
    int64_t ToInt64() const;
    double ToDouble() const;
    bool ToBoolean() const;
    Currency ToCurrency() const;
    TDateTime ToDateTime() const;

    // Same type and same value (arrays element by element).
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    TVarType type_ = varEmpty;
    union {
        int64_t i64;
        double f64;
        float f32;
    } number_{0};
    std::string text_;
    int32_t lowBound_ = 0;
    std::shared_ptr<std::vector<Variant>> items_;

    void RequireArray() const;
    // The narrower kinds keep the storage of a wider one under their own tag.
    static Variant Tagged(Variant v, TVarType type)
    {
        v.type_ = type;
        return v;
    }
};
