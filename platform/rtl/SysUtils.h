#pragma once

// Errors, number texts, currency and date-time values of the class library's
// run-time part. Every number text uses '.' as its decimal separator, whatever
// the process locale: the program's files must read the same everywhere.

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <string>

class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

class EVariantError : public Exception
{
public:
    using Exception::Exception;
};

class EStreamError : public Exception
{
public:
    using Exception::Exception;
};

class EReadError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EFilerError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The value of one hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(char c);

// Integer texts: leading blanks and a sign allowed; hexadecimal after '$',
// 'x' or '0x'. Anything else raises EConvertError.
int32_t StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);
bool TryStrToInt(const std::string& text, int32_t& value);
bool TryStrToInt64(const std::string& text, int64_t& value);
std::string IntToStr(int64_t value);

// Floats: the general format with up to `precision` significant digits, plain
// for 1E-4 <= |v| < 1E15, else an exponent form such as 1.5E020 or 1E-005.
std::string FloatToStr(double value, int precision = 15);
double StrToFloat(const std::string& text);
bool TryStrToFloat(const std::string& text, double& value);

// Rounds to the nearest integer, halves to the even neighbour. False when the
// value is NaN or outside the 64-bit range.
bool RoundHalfEven(double value, int64_t& result);

// Fixed point, 64-bit, in units of 1/10000.
struct Currency
{
    int64_t Units = 0;

    static constexpr int64_t Scale = 10000;
    static Currency FromUnits(int64_t units) { return Currency{units}; }
    // Raises EConvertError when the value does not fit.
    static Currency FromDouble(double value);
    double ToDouble() const { return static_cast<double>(Units) / Scale; }
    bool operator==(const Currency& other) const { return Units == other.Units; }
    bool operator!=(const Currency& other) const { return Units != other.Units; }
};

// At most four decimals, trailing zeros and a bare separator dropped.
std::string CurrToStr(Currency value);
Currency StrToCurr(const std::string& text);
bool TryStrToCurr(const std::string& text, Currency& value);

// Days since 1899-12-30; the fraction is the time of day.
struct TDateTime
{
    double Value = 0.0;

    bool operator==(const TDateTime& other) const { return Value == other.Value; }
    bool operator!=(const TDateTime& other) const { return Value != other.Value; }
};

constexpr int64_t MSecsPerDay = 86400000;

// Raise EConvertError on invalid fields.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
// A date plus a time of day, also for dates before 1899-12-30.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

struct DateTimeParts
{
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// Dates from 0001-01-01 to 9999-12-31: false (Try) or EConvertError outside them.
bool TryDecodeDateTime(TDateTime value, DateTimeParts& parts);
DateTimeParts DecodeDateTime(TDateTime value);

// The default date-time text: "yyyy-mm-dd hh:nn:ss", the time left out at
// exactly midnight. Locale-independent on purpose. EConvertError for a value
// outside the dates DecodeDateTime knows.
std::string DateTimeToStr(TDateTime value);
// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.zzz]]" and "hh:nn[:ss[.zzz]]".
TDateTime StrToDateTime(const std::string& text);
bool TryStrToDateTime(const std::string& text, TDateTime& value);
