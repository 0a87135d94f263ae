#pragma once

// Shared helpers of the property storage: text forms of byte blocks, numbers
// and fixed date-times, the storage's error class, the name order and path
// splitting.

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string>

// Process-wide settings of BytesToHexText (user-interface thread only).
// HexContinuation stays until changed; HexStartColumn and HexCompact fall back
// after each call that used them.
extern std::string HexContinuation; // initially CR LF
extern int HexStartColumn;          // initially 0
extern bool HexCompact;             // initially off

enum TrsErrorGroup
{
    egGetKeyValue,
    egXMLParser,
    egSetKeyValue,
    egSearchPrepare,
    egSearch,
    egRegData
};

class TrsException : public Exception
{
public:
    TrsException(TrsErrorGroup group, const std::string& text);
    TrsErrorGroup Group() const { return group_; }

private:
    TrsErrorGroup group_;
};

const char* ErrorGroupPrefix(TrsErrorGroup group);
[[noreturn]] void RaiseStorageError(TrsErrorGroup group, const std::string& text);

std::string BytesToHexText(const void* bytes, int length);
std::string HexTextToBytes(const char* text, int length);
// 0 not a number, 1 integer, 2 float, 3 int64.
int ClassifyNumberText(const char* text, int length);
std::string FormatFixedDateTime(TDateTime value);
bool ParseFixedDateTime(const std::string& text, TDateTime& value);
std::string QuoteText(const std::string& text);
bool IsPathDelimiter(char c);
// The text from `position` up to the next '/' or '\'; position moves to that
// delimiter, or past the end.
std::string NextPathSegment(const std::string& path, size_t& position);
// Folds only 'a'..'z'; other bytes compare by their unsigned code.
int CompareNames(const std::string& a, const std::string& b);
// A byte as CompareNames compares it: 'a'..'z' as 'A'..'Z', the rest as it is.
inline char FoldedNameByte(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool SameDateTimeValue(double a, double b);
// Swaps the bytes of each 16-bit unit up to the first zero unit.
void SwapByteOrder16(uint16_t* units, size_t count);
// Strings are 8-bit on this platform.
inline bool UseWideStrings()
{
    return false;
}
