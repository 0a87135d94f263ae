/*
 * Turns byte blocks into comma-separated hex text that wraps near a column limit and back into
 * bytes, sorts number text into integer, float or 64-bit, writes and reads a fixed date-time form,
 * and builds the storage's exception message from an error group prefix. The hex writer reads the
 * three process-wide settings defined below; its compact path turns HexCompact off and its wrapped
 * path zeroes HexStartColumn, so each must be set right before the call it is meant for. Name
 * comparison folds only ASCII lowercase, and date-times within a millisecond count as equal.
 */
#include "storage/rsUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::string HexContinuation = "\r\n";
int HexStartColumn = 0;
bool HexCompact = false;

const char* ErrorGroupPrefix(TrsErrorGroup group)
{
    switch (group) {
    case egGetKeyValue:
        return "TrsStorage get key value error:";
    case egXMLParser:
        return "TrsXMLData parser error:";
    case egSetKeyValue:
        return "TrsStorage set key value error:";
    case egSearchPrepare:
        return "TrsSearch prepare search error:";
    case egSearch:
        return "TrsSearch error:";
    case egRegData:
        return "TrsRegData error:";
    }
    // A value outside the enumeration gives an empty prefix.
    return "";
}

TrsException::TrsException(TrsErrorGroup group, const std::string& text)
    : Exception(std::string(ErrorGroupPrefix(group)) + " " + text), group_(group)
{
}

void RaiseStorageError(TrsErrorGroup group, const std::string& text)
{
    throw TrsException(group, text);
}

std::string BytesToHexText(const void* bytes, int length)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto* b = static_cast<const uint8_t*>(bytes);
    std::string text;
    // Compact text is bare digit pairs with no commas or breaks; a length of zero or less gives an
    // empty string.
    if (HexCompact) {
        HexCompact = false;
        text.reserve(static_cast<size_t>(length > 0 ? length : 0) * 2);
        for (int i = 0; i < length; ++i) {
            text += digits[b[i] >> 4];
            text += digits[b[i] & 15];
        }
        return text;
    }
    const size_t crPos = HexContinuation.find('\r');
    const size_t lfPos = HexContinuation.find('\n');
    // Positions count from 1; a missing CR or LF counts 0.
    const int crColumn = crPos == std::string::npos ? 0 : static_cast<int>(crPos) + 1;
    const int lfColumn = lfPos == std::string::npos ? 0 : static_cast<int>(lfPos) + 1;
    // With the default CR LF the limit is 77: counter starts at 1 and gains 3 per byte, so the
    // break comes after the 26th pair and its comma, giving 78-character lines.
    const int limit = 78 - crColumn;
    int counter = HexStartColumn + 1;
    for (int i = 0; i < length; ++i) {
        text += digits[b[i] >> 4];
        text += digits[b[i] & 15];
        if (i + 1 < length) {
            text += ',';
            counter += 3;
            // A break is never put before the last byte alone: at least two must remain.
            if (counter > limit && length - (i + 1) >= 2) {
                text += HexContinuation;
                // The counter restarts at the number of characters after the LF plus one, which is
                // 1 for CR LF.
                counter = static_cast<int>(HexContinuation.size()) - lfColumn + 1;
            }
        }
    }
    HexStartColumn = 0;
    return text;
}

std::string HexTextToBytes(const char* text, int length)
{
    std::string bytes;
    int i = 0;
    while (i < length) {
        const char c = text[i];
        // Separators, breaks and backslashes are skipped anywhere, but the two digits of a byte
        // must be adjacent; any other character or a lone final digit makes the whole result
        // empty.
        if (c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '\\') {
            ++i;
            continue;
        }
        const int high = HexDigitValue(c);
        if (high < 0 || i + 1 >= length)
            return std::string();
        const int low = HexDigitValue(text[i + 1]);
        if (low < 0)
            return std::string();
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

int ClassifyNumberText(const char* text, int length)
{
    // A sign counts only at index 0, one '.' is allowed and exponents are not: "-12.5" gives 2,
    // "123" gives 1, an 11-digit integer gives 3, "+" gives 0.
    int digits = 0;
    bool separator = false;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if (c == '.' && !separator)
            separator = true;
        else
            return 0;
    }
    if (digits == 0)
        return 0;
    if (separator)
        return 2;
    if (digits < 10)
        return 1;
    if (digits > 10)
        return 3;
    // Exactly ten digits are compared as text with the 32-bit limits: "2147483648" gives 3,
    // "-2147483648" gives 1.
    const bool negative = text[0] == '-';
    const int start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::string rest(text + start, static_cast<size_t>(length - start));
    return rest.compare(negative ? "2147483648" : "2147483647") <= 0 ? 1 : 3;
}

std::string FormatFixedDateTime(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    // Milliseconds are not padded: 5 ms is written ".5", which ParseFixedDateTime reads back as 5.
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second,
                  p.Millisecond);
}

bool ParseFixedDateTime(const std::string& text, TDateTime& value)
{
    // Twenty-one characters is the shortest valid form, with one millisecond digit; everything
    // from index 20 on is the millisecond field.
    if (text.size() < 21 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.')
        return false;
    int fields[7];
    const std::string parts[7] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                  text.substr(11, 2), text.substr(14, 2), text.substr(17, 2),
                                  text.substr(20)};
    for (int i = 0; i < 7; ++i)
        if (!TryStrToInt(parts[i], fields[i]))
            return false;
    // Valid texts but impossible fields raise the platform's conversion error.
    value = ComposeDateTime(EncodeDate(fields[0], fields[1], fields[2]),
                            EncodeTime(fields[3], fields[4], fields[5], fields[6]));
    return true;
}

std::string QuoteText(const std::string& text)
{
    // Empty text stays empty rather than becoming two quotes, and text already wrapped in quotes
    // is kept; a lone '"' is wrapped.
    if (text.empty())
        return text;
    if (text.size() > 1 && text.front() == '"' && text.back() == '"')
        return text;
    return "\"" + text + "\"";
}

bool IsPathDelimiter(char c)
{
    return c == '/' || c == '\\';
}

std::string NextPathSegment(const std::string& path, size_t& position)
{
    const size_t start = position;
    // Called with position on a delimiter it returns an empty segment without moving, so the
    // caller must step over delimiters itself.
    while (position < path.size() && !IsPathDelimiter(path[position]))
        ++position;
    return path.substr(start, position - start);
}

int CompareNames(const std::string& a, const std::string& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Bytes that are the same need no folding.
        if (a[i] == b[i])
            continue;
        // Letters fold to uppercase, so '_' (95) sorts after every letter: "a_" against "aB" gives
        // 1. When one name is a prefix of the other, the shorter one sorts first.
        const auto x = static_cast<unsigned char>(FoldedNameByte(a[i]));
        const auto y = static_cast<unsigned char>(FoldedNameByte(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameDateTimeValue(double a, double b)
{
    // Less than one millisecond apart. Only the rounding of the larger value
    // is allowed for, so t and t + 1 ms, however the sum was rounded, differ,
    // while 0.99999 ms still counts as equal.
    const double oneMillisecond = 1.0 / MSecsPerDay;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    // Near 45000 days half an ulp is about 3.6e-12, far below the 1.16e-8 that one millisecond is.
    const double halfUlp = (std::nextafter(larger, HUGE_VAL) - larger) / 2;
    return std::fabs(a - b) < oneMillisecond - halfUlp;
}

void SwapByteOrder16(uint16_t* units, size_t count)
{
    // count is an upper bound: swapping stops at the first zero unit, and 0x1234 becomes 0x3412.
    for (size_t i = 0; i < count && units[i] != 0; ++i)
        units[i] = static_cast<uint16_t>((units[i] >> 8) | (units[i] << 8));
}
