/*
 * Formats, parses and prints integers, floats, currency and date-times without regard to the
 * process locale. Each Try function reports bad input by returning false. The matching plain
 * function throws EConvertError with a message from the private Invalid helpers. Both integer
 * widths share one parser. Currency parsing first checks the form through TryStrToFloat and then
 * reads the decimal digits exactly. Date-times count days from 1899-12-30 (DateDelta shifts from
 * 0001-01-01), and decoding walks 400-, 100-, 4- and 1-year cycles of the proleptic Gregorian
 * calendar.
 */
#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

std::string FormatV(const char* format, va_list args)
{
    // The measuring call consumes its va_list, so it gets a copy and args stays usable for the
    // second vsnprintf.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    // A length of zero (empty output) or a negative one (encoding error) both give an empty
    // string.
    if (length > 0) {
        // One extra byte for the terminating NUL that vsnprintf always writes; it is left out of
        // the result.
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        result.assign(buffer.data(), static_cast<size_t>(length));
    }
    return result;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatV(format, args);
    va_end(args);
    return result;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

// `wide` selects the 64-bit range over the 32-bit one, for decimal texts and
// for the digit count of hexadecimal ones.
bool ParseIntegerText(const std::string& text, bool wide, int64_t& value)
{
    // Only leading blanks are skipped; a trailing blank fails the digit loops below.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with nothing after it, such as "-" or "$", is not a number.
    if (i >= text.size())
        return false;
    uint64_t magnitude = 0;
    if (hex) {
        const int maxDigits = wide ? 16 : 8;
        int digits = 0;
        for (; i < text.size(); ++i) {
            const int d = HexDigitValue(text[i]);
            if (d < 0)
                return false;
            // Leading zeros do not count toward the digit limit, so "$00000000FF" has two digits
            // and is accepted in the 32-bit range.
            if (magnitude != 0 || d != 0)
                ++digits;
            if (digits > maxDigits)
                return false;
            // The digit limit of at most 16 keeps magnitude inside 64 bits.
            magnitude = magnitude * 16 + static_cast<uint64_t>(d);
        }
        // Hexadecimal texts cover the whole unsigned width, as bit patterns.
        if (wide)
            value = static_cast<int64_t>(magnitude);
        else
            value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        // Negation is done in unsigned arithmetic, so the bit pattern wraps instead of
        // overflowing.
        if (negative)
            value = static_cast<int64_t>(0 - static_cast<uint64_t>(value));
        return true;
    }
    // A negative number may reach one more than a positive one: in 32 bits "-2147483648" passes
    // and "2147483648" fails.
    const uint64_t limit = wide ? (negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1)
                                : (negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1);
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        // This holds exactly when magnitude * 10 + d <= limit, and it is tested before the
        // multiply can overflow.
        if (magnitude > (limit - d) / 10)
            return false;
        magnitude = magnitude * 10 + d;
    }
    // For the most negative value the magnitude is 2^63, so it is negated unsigned.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

std::string InvalidInteger(const std::string& text)
{
    return Format("'%s' is not a valid integer value", text.c_str());
}

std::string InvalidFloat(const std::string& text)
{
    return Format("'%s' is not a valid floating point value", text.c_str());
}

std::string InvalidDateTime(const std::string& text)
{
    return Format("'%s' is not a valid date and time", text.c_str());
}

} // namespace

bool TryStrToInt(const std::string& text, int32_t& value)
{
    int64_t v = 0;
    if (!ParseIntegerText(text, false, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(const std::string& text, int64_t& value)
{
    return ParseIntegerText(text, true, value);
}

int32_t StrToInt(const std::string& text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(InvalidInteger(text));
    return value;
}

int64_t StrToInt64(const std::string& text)
{
    int64_t value = 0;
    if (!TryStrToInt64(text, value))
        throw EConvertError(InvalidInteger(text));
    return value;
}

std::string IntToStr(int64_t value)
{
    return std::to_string(value);
}

// Every value is rounded to `precision` significant digits. Trailing zeros are dropped, then the
// plain or the exponent form is chosen from the exponent after rounding. For 1234.5 the digits are
// "12345" and e = 4, which gives "1234.5". 999999999999999.9 rounds to 1.00000000000000e+15 and
// becomes "1E015".
std::string FloatToStr(double value, int precision)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Negative zero also compares equal here and prints "0".
    if (value == 0.0)
        return "0";
    if (precision < 1 || precision > 17)
        precision = 15;
    char buffer[64];
    // Scientific form d.ddddde[+-]xx, independent of the locale.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision - 1);
    std::string text(buffer, result.ptr);
    const bool negative = text[0] == '-';
    if (negative)
        text.erase(0, 1);
    const size_t ePos = text.find('e');
    const int exponent = std::stoi(text.substr(ePos + 1));
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (text[i] != '.')
            digits += text[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int e = exponent + 1; // value = 0.d1d2... x 10^e
    std::string out;
    // e from -3 to 15 is the plain range 1E-4 <= |v| < 1E15. 1E-4 has exponent -4, so e = -3 and
    // the result is "0." + "000" + "1".
    if (e >= -3 && e <= 15) {
        if (e <= 0) {
            out = "0." + std::string(static_cast<size_t>(-e), '0') + digits;
        } else if (static_cast<int>(digits.size()) <= e) {
            out = digits + std::string(static_cast<size_t>(e) - digits.size(), '0');
        } else {
            out = digits.substr(0, static_cast<size_t>(e)) + "." + digits.substr(static_cast<size_t>(e));
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += "E";
        if (exponent < 0)
            out += "-";
        const std::string expDigits = std::to_string(std::abs(exponent));
        // The exponent is padded to at least three digits, as in "1E-005".
        out += std::string(expDigits.size() < 3 ? 3 - expDigits.size() : 0, '0') + expDigits;
    }
    return negative ? "-" + out : out;
}

// Unlike integer texts, blanks are trimmed at both ends here.
bool TryStrToFloat(const std::string& text, double& value)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    if (begin == end)
        return false;
    // Validate the form first: from_chars alone would accept "inf", "nan" and hex floats.
    size_t i = begin;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    const size_t numberStart = i;
    int mantissaDigits = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++mantissaDigits;
    }
    if (i < end && text[i] == '.') {
        ++i;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++mantissaDigits;
        }
    }
    // At least one mantissa digit is needed, so "5." and ".5" pass while "." and "-e5" fail.
    if (mantissaDigits == 0)
        return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++expDigits;
        }
        // An exponent marker needs digits: "1e" and "1e+" fail.
        if (expDigits == 0)
            return false;
    }
    if (i != end)
        return false;
    // The sign is removed here and applied after conversion; from_chars does not accept a leading
    // '+'.
    std::string plain = text.substr(numberStart, end - numberStart);
    if (plain[0] == '.')
        plain.insert(0, "0");
    double parsed = 0.0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a value.
        const size_t ePos = plain.find_first_of("eE");
        // The exponent has at least one digit after validation, so ePos + 1 is in range. "1e-400"
        // reads as 0 and "1e400" fails.
        if (ePos == std::string::npos || plain[ePos + 1] != '-')
            return false;
        parsed = 0.0;
    } else if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) {
        return false;
    }
    // The sign is applied after conversion, so "-0" gives negative zero.
    value = negative ? -parsed : parsed;
    return true;
}

double StrToFloat(const std::string& text)
{
    double value = 0.0;
    if (!TryStrToFloat(text, value))
        throw EConvertError(InvalidFloat(text));
    return value;
}

bool RoundHalfEven(double value, int64_t& result)
{
    if (!std::isfinite(value))
        return false;
    // nearbyint follows the current rounding mode; the default, to nearest, sends halves to the
    // even neighbour.
    const double rounded = std::nearbyint(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        return false;
    result = static_cast<int64_t>(rounded);
    return true;
}

Currency Currency::FromDouble(double value)
{
    int64_t units = 0;
    // The value is scaled before rounding, so the error message shows the unscaled value.
    if (!RoundHalfEven(value * static_cast<double>(Scale), units))
        throw EConvertError(InvalidFloat(FloatToStr(value)));
    return Currency{units};
}

std::string CurrToStr(Currency value)
{
    const bool negative = value.Units < 0;
    // An unsigned magnitude keeps the most negative Units value from overflowing on negation.
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(value.Units) : static_cast<uint64_t>(value.Units);
    std::string text = std::to_string(magnitude / Currency::Scale);
    uint64_t fraction = magnitude % Currency::Scale;
    if (fraction != 0) {
        std::string f = std::to_string(fraction);
        // The fraction is padded to four places before trailing zeros go: 10500 units gives
        // fraction 500, then "0500", then "05", then "1.05".
        f = std::string(4 - f.size(), '0') + f;
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        text += "." + f;
    }
    return negative ? "-" + text : text;
}

bool TryStrToCurr(const std::string& text, Currency& value)
{
    double check = 0.0;
    // This only validates the form; after it t holds a sign, digits, at most one '.' and possibly
    // an exponent, and is never blank.
    if (!TryStrToFloat(text, check))
        return false;
    // Exact decimal reading for the plain form; the exponent form goes through double.
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ') + 1;
    const std::string t = text.substr(begin, end - begin);
    // The exponent form is read through double and rounded half-even: "1.5e2" gives 1500000 units.
    if (t.find_first_of("eE") != std::string::npos) {
        int64_t units = 0;
        if (!RoundHalfEven(check * Currency::Scale, units))
            return false;
        value.Units = units;
        return true;
    }
    size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') {
        negative = t[i] == '-';
        ++i;
    }
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t units = 0;
    auto addDigit = [&](int d) {
        if (units > (limit - static_cast<uint64_t>(d)) / 10)
            return false;
        units = units * 10 + static_cast<uint64_t>(d);
        return true;
    };
    for (; i < t.size() && t[i] != '.'; ++i)
        if (!addDigit(t[i] - '0'))
            return false;
    // The first four decimals go into units. The fifth becomes the rounding digit, and any later
    // non-zero digit sets sticky.
    int decimals = 0;
    int roundDigit = -1;
    bool sticky = false;
    if (i < t.size() && t[i] == '.') {
        for (++i; i < t.size(); ++i) {
            if (decimals < 4) {
                if (!addDigit(t[i] - '0'))
                    return false;
                ++decimals;
            } else if (roundDigit < 0) {
                roundDigit = t[i] - '0';
            } else if (t[i] != '0') {
                sticky = true;
            }
        }
    }
    // Missing decimals are filled with zeros: "1.5" takes digits 1 and 5, then three zeros, giving
    // 15000 units.
    for (; decimals < 4; ++decimals)
        if (!addDigit(0))
            return false;
    // Halves go to the even neighbour. "0.00005" stays at 0 units, "0.00015" goes from 1 to 2, and
    // "0.000051" goes to 1 because sticky is set.
    if (roundDigit > 5 || (roundDigit == 5 && (sticky || (units & 1) != 0))) {
        if (units + 1 > limit)
            return false;
        ++units;
    }
    value.Units = negative ? static_cast<int64_t>(0 - units) : static_cast<int64_t>(units);
    return true;
}

Currency StrToCurr(const std::string& text)
{
    Currency value;
    if (!TryStrToCurr(text, value))
        throw EConvertError(InvalidFloat(text));
    return value;
}

namespace {

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; every caller checks this first.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 0001-01-01 to 1899-12-30.
constexpr int64_t DateDelta = 693594;

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // The day, plus the earlier months of the year, plus the days of the whole years before.
    // Tracing 1899-12-30: 364 + 693230 - DateDelta gives 0.
    int64_t days = day;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    const int64_t y = year - 1;
    days += y * 365 + y / 4 - y / 100 + y / 400 - DateDelta;
    result.Value = static_cast<double>(days);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    const int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    // The time is a fraction of a day: 12:00 gives 43200000 / 86400000 = 0.5.
    result.Value = static_cast<double>(ms) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    TDateTime result;
    if (!TryEncodeTime(hour, minute, second, millisecond, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    // For a negative date the time extends away from zero, matching the decoding. 1899-12-29 (-1)
    // at 06:00 gives -1.25.
    return TDateTime{date.Value >= 0 ? date.Value + time.Value : date.Value - time.Value};
}

bool TryDecodeDateTime(TDateTime value, DateTimeParts& parts)
{
    // Whole days from 0001-01-01 (-693593) up to 9999-12-31; checked again
    // after rounding, which may carry into the next day.
    if (!std::isfinite(value.Value) || value.Value <= -693594.0 || value.Value >= 2958466.0)
        return false;
    // trunc goes toward zero, so for negative values the fraction is also taken by size as the
    // time of day.
    double datePart = std::trunc(value.Value);
    int64_t ms = std::llround(std::fabs(value.Value - datePart) * MSecsPerDay);
    // Rounding to milliseconds can reach a whole day, as with 0.999999999999. The day then moves
    // one step away from zero.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        datePart += value.Value < 0 ? -1 : 1;
    }
    int64_t days = static_cast<int64_t>(datePart) + DateDelta - 1; // days after 0001-01-01
    // A carry below day 0 is rejected here; one past 9999-12-31 is rejected by the final year
    // check.
    if (days < 0)
        return false;
    // Proleptic Gregorian calendar from day 0 = 0001-01-01.
    int year = 1;
    const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
    int64_t n = days;
    year += static_cast<int>(n / d400) * 400;
    n %= d400;
    int64_t c = n / d100;
    // The last day of a 400-year cycle (n = 146096) would give c = 4. It is kept in the fourth
    // century as its day 36524, the leap day's year end.
    if (c == 4)
        c = 3;
    year += static_cast<int>(c) * 100;
    n -= c * d100;
    year += static_cast<int>(n / d4) * 4;
    n %= d4;
    int64_t y1 = n / 365;
    // Likewise, the last day of a 4-year cycle (n = 1460) is 31 December of its fourth, leap year.
    if (y1 == 4)
        y1 = 3;
    year += static_cast<int>(y1);
    n -= y1 * 365;
    int month = 1;
    while (n >= DaysInMonth(year, month)) {
        n -= DaysInMonth(year, month);
        ++month;
    }
    parts.Year = year;
    parts.Month = month;
    parts.Day = static_cast<int>(n) + 1;
    parts.Hour = static_cast<int>(ms / 3600000);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.Millisecond = static_cast<int>(ms % 1000);
    return year <= 9999;
}

DateTimeParts DecodeDateTime(TDateTime value)
{
    DateTimeParts parts;
    if (!TryDecodeDateTime(value, parts))
        throw EConvertError(InvalidDateTime(FloatToStr(value.Value)));
    return parts;
}

std::string DateTimeToStr(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    std::string text = Format("%.4d-%.2d-%.2d", p.Year, p.Month, p.Day);
    if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0)
        text += Format(" %.2d:%.2d:%.2d", p.Hour, p.Minute, p.Second);
    return text;
}

namespace {

bool ReadNumber(const std::string& t, size_t& i, int minDigits, int maxDigits, int& value)
{
    int digits = 0;
    value = 0;
    // At most maxDigits are taken, so a longer run leaves digits behind that fail the next
    // separator test. In "12345-1-1" the year reads 1234 and then '5' is not '-'.
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < maxDigits) {
        value = value * 10 + (t[i] - '0');
        ++i;
        ++digits;
    }
    return digits >= minDigits;
}

bool ParseTimeText(const std::string& t, size_t& i, TDateTime& time)
{
    int h = 0, n = 0, s = 0, ms = 0;
    // Hours and minutes are required; seconds and the part after '.' are optional, and "1:2" is
    // accepted.
    if (!ReadNumber(t, i, 1, 2, h) || i >= t.size() || t[i] != ':')
        return false;
    ++i;
    if (!ReadNumber(t, i, 1, 2, n))
        return false;
    if (i < t.size() && t[i] == ':') {
        ++i;
        if (!ReadNumber(t, i, 1, 2, s))
            return false;
        if (i < t.size() && t[i] == '.') {
            ++i;
            if (!ReadNumber(t, i, 1, 3, ms))
                return false;
        }
    }
    return TryEncodeTime(h, n, s, ms, time);
}

} // namespace

bool TryStrToDateTime(const std::string& text, TDateTime& value)
{
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return false;
    const std::string t = text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
    size_t i = 0;
    TDateTime time;
    // Any '-' in the text selects the date form; a text without one must be a time alone.
    if (t.find('-') == std::string::npos) {
        if (!ParseTimeText(t, i, time) || i != t.size())
            return false;
        value = time;
        return true;
    }
    int y = 0, m = 0, d = 0;
    if (!ReadNumber(t, i, 1, 4, y) || i >= t.size() || t[i] != '-')
        return false;
    ++i;
    if (!ReadNumber(t, i, 1, 2, m) || i >= t.size() || t[i] != '-')
        return false;
    ++i;
    if (!ReadNumber(t, i, 1, 2, d))
        return false;
    TDateTime date;
    if (!TryEncodeDate(y, m, d, date))
        return false;
    if (i == t.size()) {
        value = date;
        return true;
    }
    // The date and time must be separated by at least one blank; more blanks are skipped.
    if (t[i] != ' ')
        return false;
    while (i < t.size() && t[i] == ' ')
        ++i;
    if (!ParseTimeText(t, i, time) || i != t.size())
        return false;
    value = ComposeDateTime(date, time);
    return true;
}

TDateTime StrToDateTime(const std::string& text)
{
    TDateTime value;
    if (!TryStrToDateTime(text, value))
        throw EConvertError(InvalidDateTime(text));
    return value;
}
