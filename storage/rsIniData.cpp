/*
 * Writes the key store behind this stream data object as INI text and reads it back. Saving writes
 * the template's text around a body of section headers and "name=value" lines, where each value
 * type gets a prefix or a number form that ReadValue recognises. Loading turns the file into 8-bit
 * text and counts its lines to pre-size the storage. It then parses the text line by line into a
 * bulk writer, which is committed at progress points and at the end. ReadValue tries a quoted
 * string, then the number forms, then the prefixes chosen by first letter, and otherwise keeps the
 * value as a plain string.
 */
#include "storage/rsIniData.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>

namespace {

// The mark is the template line "%BODY%" together with the CR LF that SaveToStream puts after
// every template line.
const char* const kBodyMark = "%BODY%\r\n";

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::string p(prefix);
    // Only the first p.size() characters are compared, and a text shorter than the prefix never
    // matches.
    return text.size() >= p.size() && CompareNames(text.substr(0, p.size()), p) == 0;
}

bool IsLineEnd(char c)
{
    // A NUL counts as a line end, so scanning stops at an embedded zero byte.
    return c == '\0' || c == '\r' || c == '\n';
}

// The exponent form of the float writer ("1.5E020", "-2E-005": one digit, the
// others after the separator, 'E', at least three exponent digits). Floats
// that large or small are saved so, and must read back as floats; any other
// exponent text ("1e5") is a string, as ClassifyNumberText has it.
bool IsWrittenExponentFloat(const std::string& text)
{
    // Worked trace for "1.5E020": one digit, then '.', then "5", then 'E', then the three digits
    // "020" reaching the end, and only then is it converted. "1e5" fails at the lower-case 'e'.
    size_t i = text[0] == '-' ? 1 : 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (digits() != 1)
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i >= text.size() || text[i] != 'E')
        return false;
    ++i;
    if (i < text.size() && text[i] == '-')
        ++i;
    double value = 0;
    return digits() >= 3 && i == text.size() && TryStrToFloat(text, value);
}

// A character that is no hexadecimal digit counts as 0 inside an escape.
int HexNibble(char c)
{
    // HexDigitValue's negative result for a non-hex character becomes 0 here.
    return std::max(0, HexDigitValue(c));
}

// The file as 8-bit text: 16-bit text (either byte order) becomes UTF-8, and
// the byte-order mark of UTF-8 text (the 8-bit encoding here) is dropped. The
// text of a memory stream is read where it lies; a converted or copied text is
// kept in converted.
std::string_view EightBitText(TStream& stream, std::string& converted)
{
    std::string_view bytes;
    // A memory stream's bytes are viewed without being copied, so the view stays valid only while
    // that memory is unchanged. Any other stream is read whole from position 0.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        bytes = std::string_view(reinterpret_cast<const char*>(memory->Memory()),
                                 static_cast<size_t>(memory->Size()));
    } else {
        stream.SetPosition(0);
        converted.assign(static_cast<size_t>(stream.Size()), '\0');
        stream.ReadBuffer(converted.data(), stream.Size());
        bytes = converted;
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        const bool little = b0 == 0xFF && b1 == 0xFE;
        const bool big = b0 == 0xFE && b1 == 0xFF;
        if (little || big) {
            // A trailing odd byte is dropped: 7 bytes give a BOM and 2 units, and the last byte is
            // ignored.
            std::vector<char16_t> units((bytes.size() - 2) / 2);
            for (size_t i = 0; i < units.size(); ++i) {
                // In big-endian text the low byte is the second byte of each pair.
                const auto lo = static_cast<unsigned char>(bytes[2 + 2 * i + (big ? 1 : 0)]);
                const auto hi = static_cast<unsigned char>(bytes[2 + 2 * i + (big ? 0 : 1)]);
                units[i] = static_cast<char16_t>(lo | (hi << 8));
            }
            converted =
                QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toUtf8().toStdString();
            return converted;
        }
    }
    return bytes;
}

// Whole numbers get ".0" so they read back as floats; exponent forms and the
// non-numbers are left as they are.
std::string FloatText(double value)
{
    std::string text = FloatToStr(value);
    // A text with no '.', 'E', 'A' or 'N' gets ".0": "42" becomes "42.0", while "2.5" is left
    // unchanged.
    if (text.find_first_of(".EAN") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

TrsIniData::TrsIniData(QObject* parent) : TrsStreamData(parent)
{
    SetDefaultExt(".ini");
}

TrsIniData::~TrsIniData()
{
    DetachAllStorages();
}

bool TrsIniData::IsTemplateStored() const
{
    // The default template is the single line "%BODY%". Any other template counts as stored.
    return template_ != std::vector<std::string>{"%BODY%"};
}

bool TrsIniData::HasControlChars(const std::string& text)
{
    // The test is on unsigned bytes, so tab, CR and LF count as control characters but bytes of
    // 128 and over do not.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

std::string TrsIniData::EncodeText(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // '$' is doubled so that DecodeText can tell a literal dollar from an escape: a, tab, b, $
        // becomes "a$09b$$" inside the quotes.
        if (c == '$') {
            out += "$$";
        } else if (b < 32) {
            out += '$';
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string TrsIniData::DecodeText(const std::string& text)
{
    std::string out;
    size_t i = 0;
    const size_t n = text.size();
    // at() gives '\0' past the end, so the look-ahead never reads out of range and the end reads
    // as a line end.
    auto at = [&](size_t k) { return k < n ? text[k] : '\0'; };
    if (at(0) == '"')
        ++i;
    // Only the leading quote is skipped here. A later quote is dropped only when it is the last
    // character before the line end.
    while (i < n && !IsLineEnd(text[i])) {
        const char c = text[i];
        if (c == '$') {
            if (at(i + 1) == '$') {
                out += '$';
                i += 2;
            } else if (!IsLineEnd(at(i + 1)) && !IsLineEnd(at(i + 2))) {
                // The two characters after '$' are read as hex: "$0A" gives 10, and "$G1" gives 1
                // because 'G' counts as 0.
                out += static_cast<char>(HexNibble(text[i + 1]) * 16 + HexNibble(text[i + 2]));
                i += 3;
            } else {
                // A cut-off escape stays as it stands; nothing past the line is read.
                out += c;
                ++i;
            }
        } else if (c == '"' && IsLineEnd(at(i + 1))) {
            break;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string TrsIniData::ValueText(const std::string& keyName, const TrsKeyValue& value)
{
    switch (value.ValueType) {
    case kvtString:
        // A string with control characters is saved as "text:" plus the escaped form, which
        // ReadValue sends back through DecodeText.
        return HasControlChars(value.Text()) ? "text:" + EncodeText(value.Text()) : QuoteText(value.Text());
    case kvtBinary:
        // These members set how BytesToHexText wraps long data. Each wrapped line ends in a
        // backslash, which the hex reader in ReadValue follows onto the next line.
        HexContinuation = "\\\r\n  ";
        HexStartColumn = static_cast<int>(keyName.size()) + 6;
        HexCompact = (compactOptions_ & coHexStr) != 0;
        return "hex:" + BytesToHexText(value.Text().data(), static_cast<int>(value.Text().size()));
    case kvtInteger:
    case kvtPointer:
        return IntToStr(value.Int32());
    case kvtFloat:
        return FloatText(value.Float());
    case kvtCurrency:
        return "curr:" + CurrToStr(Currency::FromUnits(value.Int64()));
    case kvtDateTime: {
        // A number no calendar date stands for is kept as a plain number
        // (which reads back as a date-time) rather than lost with the save.
        DateTimeParts parts;
        if (!TryDecodeDateTime(TDateTime{value.Float()}, parts))
            return FloatText(value.Float());
        if (fixedDateTimeFormat_)
            return "fxdate:" + FormatFixedDateTime(TDateTime{value.Float()});
        return "date:" + DateTimeToStr(TDateTime{value.Float()});
    }
    case kvtBoolean:
        return value.Int32() != 0 ? "True" : "False";
    case kvtPoint:
        return Format("point:%d,%d", value.Point().x(), value.Point().y());
    case kvtInt64: {
        const int64_t v = value.Int64();
        // The "int64:" prefix is written only inside the 32-bit range: 5 gives "int64:5", while
        // 5000000000 is written as bare digits.
        return (v >= INT32_MIN && v <= INT32_MAX ? "int64:" : "") + IntToStr(v);
    }
    default:
        return std::string();
    }
}

void TrsIniData::SaveToStream(TStream& stream)
{
    TrsStreamData::SaveToStream(stream);
    ResetBuffer();
    TrsStorage* storage = GetStorage();
    std::string t;
    for (const std::string& line : template_)
        t += line + "\r\n";
    // Without the mark, the whole template is written before the sections and nothing is written
    // after them.
    const size_t body = t.find(kBodyMark);
    WriteStr(body == std::string::npos ? t : t.substr(0, body));
    if (storage) {
        progressTotal_ = storage->TotalKeyCount();
        DoProgress();
        // The pass at i = -1 uses section id 0, so keys belonging to that section are written
        // before the numbered sections.
        for (int i = -1; i < storage->TotalSectionCount(); ++i) {
            const int32_t id = i < 0 ? 0 : storage->GetSectionRecord(i)->Id;
            int first = -1;
            int end = -1;
            const bool hasKeys = storage->GetSectionKeyRange(id, first, end);
            // A section with no keys is skipped unless the storage options include
            // soSaveEmptySection.
            if (!hasKeys && !(storage->Options() & soSaveEmptySection))
                continue;
            WriteStr("[" + storage->GetSectionPath(i) + "]");
            WriteNewLine();
            if (!hasKeys)
                continue;
            for (int k = first; k < end; ++k) {
                ++progressDone_;
                DoProgress();
                const TrsKeyItem& key = storage->GetKeyRecord(k);
                WriteStr(key.Name);
                WriteStr("=");
                WriteStr(ValueText(key.Name, key.Value));
                WriteNewLine();
            }
            // A blank line follows each section's keys.
            WriteNewLine();
        }
    }
    if (body != std::string::npos) {
        const std::string rest = t.substr(body + std::strlen(kBodyMark));
        // The rest of the template is written only when it is more than a single line end.
        if (!rest.empty() && rest != "\r\n")
            WriteStr(rest);
    }
    FlushBuffer();
}

void TrsIniData::LoadFromStream(TStream& stream)
{
    TrsStreamData::LoadFromStream(stream);
    TrsStorage* storage = GetStorage();
    // The base load still runs, but without a storage or with an empty stream nothing is parsed.
    if (!storage || stream.Size() == 0)
        return;
    std::string converted;
    const std::string_view text = EightBitText(stream, converted);
    // Whatever stands before the first section header belongs to no section.
    size_t pos = 0;
    // The scan stops at the first '[' that starts a line, or at a NUL.
    while (pos < text.size() && text[pos] != '\0') {
        if (text[pos] == '[' && (pos == 0 || text[pos - 1] == '\r' || text[pos - 1] == '\n'))
            break;
        ++pos;
    }
    // Pre-size the arrays from a count of section and key lines.
    int sections = 0;
    int keys = 0;
    // This count skips only leading spaces, while ParseText trims every byte up to 32, so the
    // counts are estimates.
    for (size_t i = pos; i < text.size() && text[i] != '\0';) {
        size_t end = i;
        while (end < text.size() && !IsLineEnd(text[end]))
            ++end;
        size_t first = i;
        while (first < end && text[first] == ' ')
            ++first;
        if (first < end)
            (text[first] == '[' ? sections : keys) += 1;
        i = end;
        if (i < text.size() && text[i] == '\0')
            break;
        if (i < text.size())
            ++i;
    }
    // A hint only: capped by the file's size, so a huge file of lines that
    // hold no key cannot reserve gigabytes up front.
    const int room = static_cast<int>(std::min<size_t>(std::max<size_t>(65536, text.size() / 16), INT32_MAX));
    const int sectionRoom = std::min(sections, room);
    const int keyRoom = std::min(keys, room);
    storage->GrowSections(sectionRoom);
    storage->GrowKeys(keyRoom);
    progressTotal_ = keys;
    // When there are no section or key lines, the function returns before any writer is created.
    if (sections == 0 && keys == 0)
        return;
    TrsBulkWriter writer(*storage);
    writer.Reserve(sectionRoom, keyRoom);
    try {
        ParseText(text, pos, writer);
    } catch (...) {
        // What was read before the failure stays, as if written one by one.
        try {
            // An error from this commit is swallowed so that the parse error is the one rethrown.
            writer.Commit();
        } catch (...) {
        }
        throw;
    }
}

void TrsIniData::ParseText(std::string_view text, size_t pos, TrsBulkWriter& writer)
{
    DoProgress();
    // A value that cannot be converted is left out; the keys after it are still read, and the
    // first such error is raised at the end.
    std::exception_ptr firstError;
    const size_t n = text.size();
    while (pos < n && text[pos] != '\0') {
        const size_t lineStart = pos;
        while (pos < n && !IsLineEnd(text[pos]))
            ++pos;
        const size_t lineEnd = pos;
        if (pos < n && text[pos] == '\r')
            ++pos;
        if (pos < n && text[pos] == '\n')
            ++pos;
        size_t first = lineStart;
        size_t last = lineEnd;
        // Spaces, tabs and all other bytes up to 32 are trimmed from both ends of the line.
        while (first < last && static_cast<unsigned char>(text[first]) <= 32)
            ++first;
        while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
            --last;
        if (first == last)
            continue;
        const std::string line(text.substr(first, last - first));
        // The brackets are stripped, so "[]" makes a section with an empty name.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            writer.SetRootSection(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t equals = line.find('=');
        // The '=' test comes before the comment test, so a comment line without '=' is skipped
        // here as well.
        if (equals == std::string::npos)
            continue;
        // Comment marks count only as the first character of a trimmed line.
        if (line[0] == '#' || line[0] == '/' || line[0] == ';' || line[0] == '\\')
            continue;
        ++progressDone_;
        // A progress handler sees the keys read so far.
        if (ProgressReportDue())
            writer.Commit();
        DoProgress();
        try {
            // first + equals + 1 is the value's offset in the whole text, which the hex reader
            // needs. pos is passed by reference so that a hex value can move parsing past its
            // continuation lines. Spaces around '=' are kept: in "a = 1" the name is "a " and the
            // value is " 1", which is stored as a string.
            StoreValue(text, pos, first + equals + 1, line.substr(0, equals), line.substr(equals + 1),
                       writer);
        } catch (const std::exception&) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    writer.Commit();
    if (firstError)
        std::rethrow_exception(firstError);
}

void TrsIniData::StoreValue(std::string_view text, size_t& next, size_t valueStart, const std::string& name,
                            const std::string& value, TrsBulkWriter& writer)
{
    TrsKeyItem key;
    // The wrapper has no storage behind it, so the value is built in the local record and then
    // moved to the writer.
    TrsKeyWrapper reader(nullptr);
    reader.SetCurrentRecord(&key);
    // ReadValue returns false only for an fxdate that does not parse, and such a key is dropped
    // without an error.
    if (ReadValue(text, next, valueStart, value, reader))
        writer.WriteKey(name, std::move(key.Value));
}

bool TrsIniData::ReadValue(std::string_view text, size_t& next, size_t valueStart, const std::string& value,
                           TrsKeyWrapper& out)
{
    if (value.empty()) {
        out.SetString(std::string());
        return true;
    }
    const char c = value[0];
    // A quoted value loses its quotes without any '$' decoding. A lone '"' is too short to match
    // and is kept as a string.
    if (value.size() > 1 && c == '"' && value.back() == '"') {
        out.SetString(value.substr(1, value.size() - 2));
        return true;
    }
    // The classifier's result picks the converter: 1 gives an integer, 2 a float and 3 a 64-bit
    // integer.
    if (c == '+' || c == '-' || (c >= '0' && c <= '9')) {
        switch (ClassifyNumberText(value.data(), static_cast<int>(value.size()))) {
        case 1:
            out.SetInteger(StrToInt(value));
            return true;
        case 2:
            out.SetFloat(StrToFloat(value));
            return true;
        case 3:
            out.SetInt64(StrToInt64(value));
            return true;
        default:
            // Any other number text is read as a float only in the writer's exponent form.
            // Otherwise it goes on to the letter checks and ends as a string, so "1e5" stays text.
            if (IsWrittenExponentFloat(value)) {
                out.SetFloat(StrToFloat(value));
                return true;
            }
            break;
        }
    }
    switch (c) {
    case 'T':
    case 't':
        if (CompareNames(value, "True") == 0) {
            out.SetVariant(Variant(true));
            return true;
        }
        if (StartsWithNoCase(value, "text:")) {
            out.SetString(DecodeText(value.substr(5)));
            return true;
        }
        break;
    case 'F':
    case 'f':
        if (CompareNames(value, "False") == 0) {
            out.SetVariant(Variant(false));
            return true;
        }
        if (StartsWithNoCase(value, "fxdate:")) {
            TDateTime when;
            // A failed parse returns false, so the key is left out and no error is raised.
            if (!ParseFixedDateTime(value.substr(7), when))
                return false;
            out.SetVariant(Variant(when));
            return true;
        }
        break;
    case 'C':
    case 'c':
        if (StartsWithNoCase(value, "curr:")) {
            out.SetVariant(Variant(StrToCurr(value.substr(5))));
            return true;
        }
        break;
    case 'D':
    case 'd':
        if (StartsWithNoCase(value, "date:")) {
            out.SetVariant(Variant(StrToDateTime(value.substr(5))));
            return true;
        }
        break;
    case 'I':
    case 'i':
        if (StartsWithNoCase(value, "int64:")) {
            out.SetInt64(StrToInt64(value.substr(6)));
            return true;
        }
        break;
    case 'P':
    case 'p':
        if (StartsWithNoCase(value, "point:")) {
            const std::string rest = value.substr(6);
            const size_t comma = rest.find(',');
            // Without a comma, x is empty and all the rest is y: "point:7" gives x "" and y "7".
            // The y text is limited to 255 characters.
            const std::string x = comma == std::string::npos ? std::string() : rest.substr(0, comma);
            const std::string y = comma == std::string::npos ? rest : rest.substr(comma + 1, 255);
            const int32_t px = StrToInt(x);
            out.SetPoint(QPoint(px, StrToInt(y)));
            return true;
        }
        break;
    case 'H':
    case 'h':
        if (StartsWithNoCase(value, "hex:")) {
            // Read from the raw text, from the last ':' of the line on: the value
            // may go on over continuation lines that end in ',' or '\\'.
            size_t lineEnd = valueStart;
            while (lineEnd < text.size() && !IsLineEnd(text[lineEnd]))
                ++lineEnd;
            // The data starts after the last ':' on the value's line. For "k=hex:01,02," that is
            // just after "hex:".
            const size_t start = text.rfind(':', lineEnd - 1) + 1;
            size_t end = start;
            for (;;) {
                while (end < text.size() && !IsLineEnd(text[end]))
                    ++end;
                const char before = end > start ? text[end - 1] : '\0';
                // Reading goes on to the next line while a line ends in ',' or '\\', and stops at
                // the end of the text or at a NUL.
                if (end >= text.size() || text[end] == '\0' || (before != ',' && before != '\\'))
                    break;
                if (text[end] == '\r')
                    ++end;
                if (end < text.size() && text[end] == '\n')
                    ++end;
            }
            const std::string bytes = HexTextToBytes(text.data() + start, static_cast<int>(end - start));
            out.SetBinary(bytes.data(), static_cast<int>(bytes.size()));
            // next moves past the last continuation line, so ParseText does not read that data
            // again as keys.
            next = end;
            if (next < text.size() && text[next] == '\r')
                ++next;
            if (next < text.size() && text[next] == '\n')
                ++next;
            return true;
        }
        break;
    default:
        break;
    }
    // Anything unrecognised is kept as a plain string, including unknown prefixes and "1e5".
    out.SetString(value);
    return true;
}
