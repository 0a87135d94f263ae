// Typed access to key values: conversions, Variant mapping and byte-block
// encodings of TrsKeyWrapper.

#include "platform/rtl/ComponentStream.h"
#include "storage/rsStorage.h"

#include <cmath>
#include <cstring>

namespace {

// Returned by Text() for values without a byte block, so callers always get a reference that
// outlives the call.
const std::string kEmpty;

// Rounds a currency's scaled units to whole units, ties to even. Division truncates toward zero,
// so the tie test uses the remainder's magnitude and the step follows the sign. Example: 2.5*Scale
// gives q=2, even, kept at 2; 3.5*Scale gives 3, odd, raised to 4; -3.5*Scale gives q=-3, odd,
// lowered to -4.
int64_t RoundCurrencyUnits(int64_t units)
{
    int64_t q = units / Currency::Scale;
    const int64_t r = units % Currency::Scale;
    const int64_t ar = r < 0 ? -r : r;
    if (ar > Currency::Scale / 2 || (ar == Currency::Scale / 2 && (q & 1) != 0))
        q += units < 0 ? -1 : 1;
    return q;
}

// Guards every narrowing to int32 in AsInteger, so out-of-range values are refused instead of
// wrapped.
bool FitsInt32(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

// Copies the first sizeof(T) bytes in host layout; every caller checks the block's size first (4
// for int32, 8 for int64 and double).
template <typename T> T FromBytes(const std::string& bytes)
{
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// Appends the low size bytes of value, least significant first; value 0x0102 with size 4 appends
// 02 01 00 00. ReadVariantArray reads these back.
void PutLE(std::string& out, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads little-endian values from a byte block; false once it runs out.
class BlockReader
{
public:
    // Holds a reference only; the block must live as long as the reader.
    explicit BlockReader(const std::string& bytes) : bytes_(bytes) {}
    size_t Remaining() const { return bytes_.size() - pos_; }
    // On a shortfall nothing is copied and the position stays, so a caller can report the failure.
    bool Take(void* out, size_t n)
    {
        if (n > Remaining())
            return false;
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool TakeText(std::string& out, size_t n)
    {
        if (n > Remaining())
            return false;
        out.assign(bytes_, pos_, n);
        pos_ += n;
        return true;
    }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

} // namespace

// Data is one raw byte buffer shared by all fixed-size types; Int32 reads its first 4 bytes, Int64
// and Float its first 8, and ValueType decides which reading is meant.
int32_t TrsKeyValue::Int32() const
{
    int32_t v;
    std::memcpy(&v, Data, 4);
    return v;
}

int64_t TrsKeyValue::Int64() const
{
    int64_t v;
    std::memcpy(&v, Data, 8);
    return v;
}

double TrsKeyValue::Float() const
{
    double v;
    std::memcpy(&v, Data, 8);
    return v;
}

// A point is packed as x then y, two int32 in the first 8 bytes, matching SetPoint.
QPoint TrsKeyValue::Point() const
{
    int32_t xy[2];
    std::memcpy(xy, Data, 8);
    return QPoint(xy[0], xy[1]);
}

// Only string and binary values with a block expose bytes; every other case yields the shared
// empty string.
const std::string& TrsKeyValue::Text() const
{
    return Bytes && (ValueType == kvtString || ValueType == kvtBinary) ? *Bytes : kEmpty;
}

// Tests bytes, not the number: -0.0 has its sign bit set, so it counts as non-zero and AsBoolean
// reports true for it.
bool TrsKeyValue::DataIsZero() const
{
    for (uint8_t b : Data)
        if (b != 0)
            return false;
    return true;
}

// Setters write only the leading bytes; the Set* methods of the wrapper call Retyped first, which
// zeroes the rest.
void TrsKeyValue::SetInt32(int32_t v)
{
    std::memcpy(Data, &v, 4);
}

void TrsKeyValue::SetInt64(int64_t v)
{
    std::memcpy(Data, &v, 8);
}

void TrsKeyValue::SetFloat(double v)
{
    std::memcpy(Data, &v, 8);
}

void TrsKeyValue::SetPoint(QPoint p)
{
    const int32_t xy[2] = {p.x(), p.y()};
    std::memcpy(Data, xy, 8);
}

TrsKeyWrapper::TrsKeyWrapper(TrsStorage* storage) : storage_(storage) {}

TrsKeyWrapper::~TrsKeyWrapper() = default;

// Choosing an index drops any direct record, and SetCurrentRecord does the reverse, so Current
// resolves from exactly one source.
void TrsKeyWrapper::SetCurrentIndex(int index)
{
    index_ = index;
    record_ = nullptr;
}

void TrsKeyWrapper::SetCurrentRecord(TrsKeyItem* record)
{
    record_ = record;
    index_ = -1;
}

void TrsKeyWrapper::ClearCurrent()
{
    record_ = nullptr;
    index_ = -1;
}

// The direct record wins; otherwise the index is used only while it lies inside the storage's key
// list, and anything else yields null.
TrsKeyItem* TrsKeyWrapper::Current() const
{
    if (record_)
        return record_;
    if (storage_ && index_ >= 0 && index_ < storage_->TotalKeyCount())
        return &storage_->keys_[static_cast<size_t>(index_)];
    return nullptr;
}

bool TrsKeyWrapper::HasCurrent() const
{
    return Current() != nullptr;
}

// Every As*, Set* and type accessor goes through here, so with no current key they all raise the
// same error.
TrsKeyValue& TrsKeyWrapper::Value() const
{
    TrsKeyItem* item = Current();
    if (!item)
        RaiseStorageError(egGetKeyValue, "No current key.");
    return item->Value;
}

std::string TrsKeyWrapper::Name() const
{
    TrsKeyItem* item = Current();
    return item ? item->Name : std::string();
}

// SectionId 0 means the key has no section and gives -1. The cached index is reused while the
// section at it still carries the key's id, so repeated calls for keys of one section skip the
// search.
int TrsKeyWrapper::SectionIndex() const
{
    TrsKeyItem* item = Current();
    if (!item || !storage_ || item->SectionId == 0)
        return -1;
    const TrsSectionItem* cached = storage_->GetSectionRecord(sectionIndexCache_);
    if (!cached || cached->Id != item->SectionId)
        sectionIndexCache_ = storage_->IndexOfSectionId(item->SectionId);
    return sectionIndexCache_;
}

std::string TrsKeyWrapper::SectionName() const
{
    const int index = SectionIndex();
    const TrsSectionItem* section = storage_ ? storage_->GetSectionRecord(index) : nullptr;
    return section ? section->Name : std::string();
}

std::string TrsKeyWrapper::SectionPath() const
{
    return storage_ ? storage_->GetSectionPath(SectionIndex()) : std::string();
}

// Counts sections from the key's own upward; each parent is searched only among indexes below the
// current one, and the walk stops at a section with ParentId 0. A key in A\B gives 2, a key with
// no section 0.
int TrsKeyWrapper::Level() const
{
    int index = SectionIndex();
    int level = 0;
    while (index >= 0) {
        ++level;
        const TrsSectionItem* section = storage_->GetSectionRecord(index);
        if (!section || section->ParentId == 0)
            break;
        index = storage_->FindSectionById(0, index - 1, section->ParentId);
    }
    return level;
}

// Section path "A\B" and name "K" give "\A\B\K"; no section gives "\K".
std::string TrsKeyWrapper::FullPath() const
{
    const std::string path = SectionPath();
    return path.empty() ? "\\" + Name() : "\\" + path + "\\" + Name();
}

uint16_t TrsKeyWrapper::ValueType() const
{
    return Value().ValueType;
}

void TrsKeyWrapper::SetValueType(uint16_t type)
{
    Value().ValueType = type;
}

uint16_t TrsKeyWrapper::Attributes() const
{
    return Value().Attributes;
}

void TrsKeyWrapper::SetAttributes(uint16_t attributes)
{
    Value().Attributes = attributes;
}

// Puts the key's full path into the message so a failed conversion names the key.
void TrsKeyWrapper::RaiseGetError(const char* typeWord) const
{
    RaiseStorageError(egGetKeyValue,
                      Format("Can't read value of key \"%s\" as %s type.", FullPath().c_str(), typeWord));
}

// Binary values come back as hex text, booleans as True/False, points as "(x,y)"; types outside
// the list raise.
std::string TrsKeyWrapper::AsString() const
{
    const TrsKeyValue& v = Value();
    switch (v.ValueType) {
    case kvtNone:
        return std::string();
    case kvtString:
        return v.Text();
    case kvtBinary:
        return BytesToHexText(v.Text().data(), static_cast<int>(v.Text().size()));
    case kvtInteger:
    case kvtPointer:
        return IntToStr(v.Int32());
    case kvtFloat:
        return FloatToStr(v.Float());
    case kvtCurrency:
        return CurrToStr(Currency::FromUnits(v.Int64()));
    case kvtDateTime:
        return DateTimeToStr(TDateTime{v.Float()});
    case kvtBoolean:
        return v.Int32() != 0 ? "True" : "False";
    case kvtPoint:
        return Format("(%d,%d)", v.Point().x(), v.Point().y());
    case kvtInt64:
        return IntToStr(v.Int64());
    default:
        RaiseGetError("string");
    }
}

// Floats and datetimes are rounded half to even and refused outside int32; currency units are
// rounded the same way to whole units. Binary converts only a 4-byte block, strings go through
// StrToInt, and pointer, point and unknown types raise.
int32_t TrsKeyWrapper::AsInteger() const
{
    const TrsKeyValue& v = Value();
    int64_t r = 0;
    switch (v.ValueType) {
    case kvtNone:
        return 0;
    case kvtString:
        return StrToInt(v.Text());
    case kvtBinary:
        if (v.Text().size() != 4)
            break;
        return FromBytes<int32_t>(v.Text());
    case kvtInteger:
        return v.Int32();
    case kvtFloat:
    case kvtDateTime:
        if (!RoundHalfEven(v.Float(), r) || !FitsInt32(r))
            break;
        return static_cast<int32_t>(r);
    case kvtCurrency:
        r = RoundCurrencyUnits(v.Int64());
        if (!FitsInt32(r))
            break;
        return static_cast<int32_t>(r);
    case kvtBoolean:
        return v.Int32() != 0 ? 1 : 0;
    case kvtInt64:
        // A value that does not fit is refused, never cut to its low bits.
        if (!FitsInt32(v.Int64()))
            break;
        return static_cast<int32_t>(v.Int64());
    default:
        break;
    }
    RaiseGetError("integer");
}

// Unlike AsInteger, datetimes and booleans are not accepted here; binary needs exactly 8 bytes.
int64_t TrsKeyWrapper::AsInt64() const
{
    const TrsKeyValue& v = Value();
    int64_t r = 0;
    switch (v.ValueType) {
    case kvtNone:
        return 0;
    case kvtString:
        return StrToInt64(v.Text());
    case kvtBinary:
        if (v.Text().size() != 8)
            break;
        return FromBytes<int64_t>(v.Text());
    case kvtInteger:
        return v.Int32();
    case kvtFloat:
        if (!RoundHalfEven(v.Float(), r))
            break;
        return r;
    case kvtCurrency:
        return RoundCurrencyUnits(v.Int64());
    case kvtInt64:
        return v.Int64();
    default:
        break;
    }
    RaiseGetError("Int64");
}

// Currency is divided by Scale to its decimal value; datetimes, booleans and points raise.
double TrsKeyWrapper::AsFloat() const
{
    const TrsKeyValue& v = Value();
    switch (v.ValueType) {
    case kvtNone:
        return 0.0;
    case kvtString:
        return StrToFloat(v.Text());
    case kvtBinary:
        // NaN and infinity pass every range check of their readers: refused here.
        if (v.Text().size() != 8 || !std::isfinite(FromBytes<double>(v.Text())))
            break;
        return FromBytes<double>(v.Text());
    case kvtInteger:
        return v.Int32();
    case kvtFloat:
        if (!std::isfinite(v.Float()))
            break;
        return v.Float();
    case kvtCurrency:
        return static_cast<double>(v.Int64()) / Currency::Scale;
    case kvtInt64:
        return static_cast<double>(v.Int64());
    default:
        break;
    }
    RaiseGetError("float");
}

// Integers are scaled to units exactly; datetimes, booleans and points raise.
Currency TrsKeyWrapper::AsCurrency() const
{
    const TrsKeyValue& v = Value();
    int64_t r = 0;
    switch (v.ValueType) {
    case kvtNone:
        return Currency{};
    case kvtString:
        return StrToCurr(v.Text());
    case kvtBinary:
        if (v.Text().size() != 8)
            break;
        return Currency::FromUnits(FromBytes<int64_t>(v.Text()));
    case kvtInteger:
        return Currency::FromUnits(int64_t(v.Int32()) * Currency::Scale);
    case kvtFloat:
        // The multiplication is done in double before rounding, and a false result from
        // RoundHalfEven refuses the value.
        if (!RoundHalfEven(v.Float() * Currency::Scale, r))
            break;
        return Currency::FromUnits(r);
    case kvtCurrency:
        return Currency::FromUnits(v.Int64());
    case kvtInt64:
        // The product is checked for int64 overflow, so large Int64 values are refused rather than
        // wrapped.
        if (__builtin_mul_overflow(v.Int64(), Currency::Scale, &r))
            break;
        return Currency::FromUnits(r);
    default:
        break;
    }
    RaiseGetError("currency");
}

// Non-finite numbers are refused; currency, booleans and points raise.
TDateTime TrsKeyWrapper::AsDateTime() const
{
    const TrsKeyValue& v = Value();
    switch (v.ValueType) {
    case kvtNone:
        return TDateTime{};
    case kvtString:
        return StrToDateTime(v.Text());
    case kvtBinary:
        if (v.Text().size() != 8 || !std::isfinite(FromBytes<double>(v.Text())))
            break;
        return TDateTime{FromBytes<double>(v.Text())};
    case kvtInteger:
        return TDateTime{static_cast<double>(v.Int32())};
    case kvtFloat:
    case kvtDateTime:
        if (!std::isfinite(v.Float()))
            break;
        return TDateTime{v.Float()};
    case kvtInt64:
        return TDateTime{static_cast<double>(v.Int64())};
    default:
        break;
    }
    RaiseGetError("DateTime");
}

// Strings convert only when they compare equal to True or False under CompareNames; any other text
// raises.
bool TrsKeyWrapper::AsBoolean() const
{
    const TrsKeyValue& v = Value();
    switch (v.ValueType) {
    case kvtNone:
        return false;
    case kvtString:
        if (CompareNames(v.Text(), "True") == 0)
            return true;
        if (CompareNames(v.Text(), "False") == 0)
            return false;
        break;
    case kvtInteger:
    case kvtBoolean:
        return v.Int32() != 0;
    case kvtFloat:
        return !v.DataIsZero();
    case kvtCurrency:
    case kvtInt64:
        return v.Int64() != 0;
    default:
        break;
    }
    RaiseGetError("boolean");
}

// For strings and binaries this is the address of the shared block's characters, usable only while
// the value keeps that block.
uintptr_t TrsKeyWrapper::AsPointer() const
{
    const TrsKeyValue& v = Value();
    switch (v.ValueType) {
    case kvtString:
    case kvtBinary:
        return v.Bytes ? reinterpret_cast<uintptr_t>(v.Bytes->data()) : 0;
    case kvtInteger:
    case kvtPointer:
        return v.Word();
    default:
        break;
    }
    RaiseGetError("pointer");
}

// Types with no Variant form, points among them, give an empty Variant instead of raising; binary
// blocks come back as string Variants.
Variant TrsKeyWrapper::AsVariant() const
{
    const TrsKeyValue& v = Value();
    switch (v.ValueType) {
    case kvtString:
    case kvtBinary:
        return Variant(v.Text());
    case kvtInteger:
    case kvtPointer:
        return Variant(v.Int32());
    case kvtFloat:
        if (!std::isfinite(v.Float()))
            RaiseGetError("float");
        return Variant(v.Float());
    case kvtCurrency:
        return Variant(Currency::FromUnits(v.Int64()));
    case kvtDateTime:
        if (!std::isfinite(v.Float()))
            RaiseGetError("DateTime");
        return Variant(TDateTime{v.Float()});
    case kvtBoolean:
        return Variant(v.Int32() != 0);
    case kvtInt64:
        return Variant(v.Int64());
    default:
        return Variant();
    }
}

// An empty value reads as (0,0); any type other than point raises.
void TrsKeyWrapper::ReadPoint(QPoint& point) const
{
    const TrsKeyValue& v = Value();
    if (v.ValueType == kvtNone)
        point = QPoint(0, 0);
    else if (v.ValueType == kvtPoint)
        point = v.Point();
    else
        RaiseGetError("point");
}

// A size of zero or less only reports the stored length; otherwise the smaller of size and the
// stored length is copied. A 10-byte block read with size 4 copies and returns 4. Non-byte types
// return 0.
int TrsKeyWrapper::ReadBinary(void* buffer, int size) const
{
    const TrsKeyValue& v = Value();
    if (v.ValueType != kvtString && v.ValueType != kvtBinary)
        return 0;
    const int stored = static_cast<int>(v.Text().size());
    if (size <= 0)
        return stored;
    const int n = size < stored ? size : stored;
    if (n > 0)
        std::memcpy(buffer, v.Text().data(), static_cast<size_t>(n));
    return n;
}

// Writes the whole block at the stream's current position and returns its length.
int TrsKeyWrapper::ReadStream(TStream& stream) const
{
    const TrsKeyValue& v = Value();
    if (v.ValueType != kvtString && v.ValueType != kvtBinary)
        return 0;
    const std::string& bytes = v.Text();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return static_cast<int>(bytes.size());
}

// Created on first use and shared by the component and property readers and writers; ResetStream
// clears or frees it.
TMemoryStream& TrsKeyWrapper::Scratch()
{
    if (!scratch_)
        scratch_ = std::make_unique<TMemoryStream>();
    return *scratch_;
}

// Rewinds to 0 after filling so readers start at the first byte; non-byte values leave the stream
// empty.
void TrsKeyWrapper::FillScratchFromValue()
{
    TMemoryStream& s = Scratch();
    s.Clear();
    const TrsKeyValue& v = Value();
    if (v.ValueType == kvtString || v.ValueType == kvtBinary)
        s.WriteBuffer(v.Text().data(), static_cast<int64_t>(v.Text().size()));
    s.SetPosition(0);
}

QObject* TrsKeyWrapper::ReadComponent(QObject* component)
{
    FillScratchFromValue();
    return ::ReadComponent(Scratch(), component);
}

// An empty block leaves the object untouched; the result is true either way.
bool TrsKeyWrapper::ReadPersistent(QObject& object)
{
    FillScratchFromValue();
    if (Scratch().Size() > 0)
        ReadProperties(Scratch(), object);
    return true;
}

// Layout: an int32 count, then per element a 4-byte tag and its payload. Each element takes at
// least 5 bytes, so a count above Remaining()/5 is refused before the array is created; 14 bytes
// after the count allow at most 2 elements.
int TrsKeyWrapper::ReadVariantArray(Variant& value)
{
    const TrsKeyValue& v = Value();
    if ((v.ValueType != kvtString && v.ValueType != kvtBinary) || v.Text().empty())
        return 0;
    // BlockReader keeps only a reference, so it reads from this local copy.
    const std::string bytes = v.Text();
    BlockReader in(bytes);
    auto bad = [this]() { RaiseGetError("array"); };
    int32_t count = 0;
    if (!in.Take(&count, 4) || count < 0 || static_cast<size_t>(count) > in.Remaining() / 5)
        bad();
    // A count of 0 gives the bounds 0..-1, an empty array.
    Variant result = Variant::CreateArray(0, count - 1);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t tag = 0;
        if (!in.Take(&tag, 4))
            bad();
        Variant element;
        switch (tag) {
        case varSmallint: {
            int16_t x;
            if (!in.Take(&x, 2))
                bad();
            element = Variant::FromSmallint(x);
            break;
        }
        case varInteger: {
            int32_t x;
            if (!in.Take(&x, 4))
                bad();
            element = Variant(x);
            break;
        }
        // The 4-byte single is widened and stored as a double element.
        case varSingle: {
            float x;
            if (!in.Take(&x, 4))
                bad();
            element = Variant(static_cast<double>(x));
            break;
        }
        case varDouble:
        case varDate:
        case varCurrency: {
            int64_t raw;
            if (!in.Take(&raw, 8))
                bad();
            // Currency keeps its raw units; double and date share the 8-byte bit pattern and
            // differ only in the Variant built.
            if (tag == varCurrency) {
                element = Variant(Currency::FromUnits(raw));
            } else {
                double d;
                std::memcpy(&d, &raw, 8);
                element = tag == varDate ? Variant(TDateTime{d}) : Variant(d);
            }
            break;
        }
        // Both string tags share one layout, a length then the bytes, and both read back as a
        // plain string Variant.
        case varOleStr:
        case varString: {
            int32_t n = 0;
            std::string text;
            if (!in.Take(&n, 4) || n < 0 || !in.TakeText(text, static_cast<size_t>(n)))
                bad();
            element = Variant(std::move(text));
            break;
        }
        case varBoolean: {
            uint8_t b;
            if (!in.Take(&b, 1))
                bad();
            element = Variant(b != 0);
            break;
        }
        case varByte: {
            uint8_t b;
            if (!in.Take(&b, 1))
                bad();
            element = Variant::FromByte(b);
            break;
        }
        // An unknown tag fails the whole read; value is assigned only after every element parsed,
        // so it stays as it was.
        default:
            bad();
        }
        result.At(i) = element;
    }
    value = result;
    return count;
}

// Drops this value's reference to the shared block and zeroes Data; ValueType and Attributes are
// kept.
void TrsKeyWrapper::Release(TrsKeyValue& value)
{
    value.Bytes.reset();
    std::memset(value.Data, 0, sizeof value.Data);
}

// The old payload is cleared before the type changes, so no stale bytes or block survive under the
// new type.
TrsKeyValue& TrsKeyWrapper::Retyped(TrsKeyValueType type)
{
    TrsKeyValue& v = Value();
    Release(v);
    v.ValueType = type;
    return v;
}

void TrsKeyWrapper::ReleaseValue()
{
    if (TrsKeyItem* item = Current())
        Release(item->Value);
}

// The text goes into a new shared block; value copies made later share it.
void TrsKeyWrapper::SetString(const std::string& text)
{
    Retyped(kvtString).Bytes = std::make_shared<const std::string>(text);
}

void TrsKeyWrapper::SetInteger(int32_t value)
{
    Retyped(kvtInteger).SetInt32(value);
}

void TrsKeyWrapper::SetInt64(int64_t value)
{
    Retyped(kvtInt64).SetInt64(value);
}

void TrsKeyWrapper::SetFloat(double value)
{
    Retyped(kvtFloat).SetFloat(value);
}

void TrsKeyWrapper::SetCurrency(Currency value)
{
    Retyped(kvtCurrency).SetInt64(value.Units);
}

void TrsKeyWrapper::SetDateTime(TDateTime value)
{
    Retyped(kvtDateTime).SetFloat(value.Value);
}

// True is stored as -1; readers test for non-zero, so the 1 that SetVariant stores reads the same.
void TrsKeyWrapper::SetBoolean(bool value)
{
    Retyped(kvtBoolean).SetInt32(value ? -1 : 0);
}

void TrsKeyWrapper::SetPoint(QPoint point)
{
    Retyped(kvtPoint).SetPoint(point);
}

void TrsKeyWrapper::SetPointer(uint32_t value)
{
    Retyped(kvtPointer).SetInt32(static_cast<int32_t>(value));
}

// A negative size gives an empty block.
void TrsKeyWrapper::SetBinary(const void* buffer, int size)
{
    Retyped(kvtBinary).Bytes = std::make_shared<const std::string>(static_cast<const char*>(buffer),
                                                                   static_cast<size_t>(size > 0 ? size : 0));
}

// Reads the whole stream from its start whatever its position, leaving the position at the end.
void TrsKeyWrapper::SetStream(TStream& stream)
{
    stream.SetPosition(0);
    const int64_t size = stream.Size();
    std::string bytes(static_cast<size_t>(size), '\0');
    stream.ReadBuffer(bytes.data(), size);
    Retyped(kvtBinary).Bytes = std::make_shared<const std::string>(std::move(bytes));
}

// Serializes into the scratch stream, then SetStream copies those bytes into a binary value.
void TrsKeyWrapper::WriteComponent(const QObject& component)
{
    TMemoryStream& s = Scratch();
    s.Clear();
    ::WriteComponent(s, component);
    SetStream(s);
}

bool TrsKeyWrapper::WritePersistent(const QObject& object)
{
    TMemoryStream& s = Scratch();
    s.Clear();
    WriteProperties(s, object);
    SetStream(s);
    return true;
}

// The small integer kinds become kvtInteger; varLongWord goes to Int64 so values above INT32_MAX
// keep their sign. Booleans are stored as 1 directly.
void TrsKeyWrapper::SetVariant(const Variant& value)
{
    switch (value.VarType()) {
    case varEmpty:
    case varNull:
        Retyped(kvtNone);
        break;
    case varSmallint:
    case varInteger:
    case varByte:
    case varShortInt:
    case varWord:
        SetInteger(static_cast<int32_t>(value.RawInteger()));
        break;
    case varLongWord:
        SetInt64(value.RawInteger());
        break;
    case varSingle:
        SetFloat(value.RawSingle());
        break;
    case varDouble:
        SetFloat(value.RawDouble());
        break;
    case varCurrency:
        SetCurrency(Currency::FromUnits(value.RawInteger()));
        break;
    case varDate:
        SetDateTime(TDateTime{value.RawDouble()});
        break;
    case varOleStr:
    case varString:
        SetString(value.RawText());
        break;
    case varBoolean:
        Retyped(kvtBoolean).SetInt32(value.RawInteger() != 0 ? 1 : 0);
        break;
    case varInt64:
        SetInt64(value.RawInteger());
        break;
    default:
        // Types without a mapping (arrays among them) store nothing.
        Release(Value());
        break;
    }
}

// Writes the layout ReadVariantArray parses. The count is high-low+1 and elements follow in index
// order, so bounds 1..3 are read back as 0..2. The old value is released before the loop, also
// when an unsupported element raises.
void TrsKeyWrapper::WriteVariantArray(const Variant& value)
{
    Release(Value());
    const int32_t low = value.ArrayLowBound();
    const int32_t high = value.ArrayHighBound();
    std::string out;
    PutLE(out, static_cast<uint32_t>(high - low + 1), 4);
    for (int32_t i = low; i <= high; ++i) {
        const Variant& e = value.At(i);
        const TVarType type = e.VarType();
        switch (type) {
        case varSmallint:
            PutLE(out, type, 4);
            PutLE(out, static_cast<uint64_t>(e.RawInteger()), 2);
            break;
        case varInteger:
            PutLE(out, type, 4);
            PutLE(out, static_cast<uint64_t>(e.RawInteger()), 4);
            break;
        case varSingle: {
            const float f = e.RawSingle();
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            PutLE(out, type, 4);
            PutLE(out, bits, 4);
            break;
        }
        case varDouble:
        case varDate: {
            const double d = e.RawDouble();
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            PutLE(out, type, 4);
            PutLE(out, bits, 8);
            break;
        }
        case varCurrency:
            PutLE(out, type, 4);
            PutLE(out, static_cast<uint64_t>(e.RawInteger()), 8);
            break;
        case varOleStr:
        case varString:
            PutLE(out, type, 4);
            PutLE(out, static_cast<uint32_t>(e.RawText().size()), 4);
            out += e.RawText();
            break;
        case varBoolean:
            PutLE(out, type, 4);
            // A boolean takes one byte, 0 or 1.
            out += static_cast<char>(e.RawInteger() != 0 ? 1 : 0);
            break;
        case varByte:
            PutLE(out, type, 4);
            out += static_cast<char>(e.RawInteger());
            break;
        default:
            RaiseStorageError(egSetKeyValue, Format("Can't write value of key \"%s\" as %s type.",
                                                    FullPath().c_str(), "array"));
        }
    }
    SetBinary(out.data(), static_cast<int>(out.size()));
}

// Copying onto itself is skipped: Release on the target would first clear the very source. The
// copy shares the byte block.
void TrsKeyWrapper::CopyValueTo(TrsKeyValue& target) const
{
    const TrsKeyValue& v = Value();
    if (&target == &v)
        return;
    Release(target);
    target = v;
}

void TrsKeyWrapper::CopyValueFrom(const TrsKeyValue& source)
{
    TrsKeyValue& v = Value();
    if (&source == &v)
        return;
    Release(v);
    v = source;
}

// Types must match exactly, so integer 1 and Int64 1 differ. Floats use ==, so a NaN is never
// equal to itself; booleans compare truthiness, so -1 and 1 are equal.
bool TrsKeyWrapper::Equal(const TrsKeyValue& a, const TrsKeyValue& b)
{
    if (a.ValueType != b.ValueType)
        return false;
    switch (a.ValueType) {
    case kvtNone:
        return true;
    case kvtString:
    case kvtBinary:
        return a.Text() == b.Text();
    case kvtInteger:
    case kvtPointer:
        return a.Int32() == b.Int32();
    case kvtFloat:
        return a.Float() == b.Float();
    case kvtDateTime:
        return SameDateTimeValue(a.Float(), b.Float());
    case kvtBoolean:
        return (a.Int32() != 0) == (b.Int32() != 0);
    case kvtPoint:
        return a.Point() == b.Point();
    case kvtCurrency:
    case kvtInt64:
        return a.Int64() == b.Int64();
    default:
        return std::memcmp(a.Data, b.Data, sizeof a.Data) == 0 && a.Text() == b.Text();
    }
}

bool TrsKeyWrapper::ValuesEqual(const TrsKeyValue& other) const
{
    return Equal(Value(), other);
}

// Keeping clears the contents but not the object; otherwise it is freed and recreated on next use.
void TrsKeyWrapper::ResetStream(bool keep)
{
    if (keep)
        Scratch().Clear();
    else
        scratch_.reset();
}
