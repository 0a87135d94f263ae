/*
 * Holds small string and path helpers that change std::string in place and report failure through
 * return values instead of throwing. The helpers build on each other: SplitNextToken trims with
 * TrimWhitespace, and both file helpers use IsUncPath so that a UNC name counts as present without
 * a file-system call. The number helpers parse a 32-bit integer with range checks and format
 * values through snprintf.
 */
#include "support/TextUtils.h"

#include "platform/os/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

// Quotes only switch delimiter matching off, and they stay in the token. For example, rest `a |
// "b|c" |` gives token "a", then `"b|c"`; the second call clears rest because the delimiter was
// its last byte, and the third call returns false. "a||b" yields an empty token, which callers
// must skip.
bool SplitNextToken(std::string& rest, std::string& token, char delimiter)
{
    if (rest.empty()) {
        token.clear();
        return false;
    }
    bool insideQuotes = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"') {
            insideQuotes = !insideQuotes;
        } else if (rest[i] == delimiter && !insideQuotes) {
            token = rest.substr(0, i);
            TrimWhitespace(token);
            if (i + 1 < rest.size()) {
                rest.erase(0, i + 1);
                TrimWhitespace(rest);
            } else {
                rest.clear();
            }
            return true;
        }
    }
    token = rest;
    TrimWhitespace(token);
    rest.clear();
    return true;
}

bool NextLine(const std::string& bytes, size_t& at, size_t maxLength, std::string& line)
{
    if (at >= bytes.size() || maxLength == 0)
        return false;
    const size_t lineBreak = bytes.find('\n', at);
    // The line ends after its '\n' or after maxLength bytes, whichever comes first; for example,
    // at 0 with maxLength 4 over "abcdef\n" gives "abcd" and leaves at at 4.
    const size_t end =
        std::min(lineBreak == std::string::npos ? bytes.size() : lineBreak + 1, at + maxLength);
    line.assign(bytes, at, end - at);
    at = end;
    // Cuts the line at an embedded zero byte. at has already moved past the whole span, so the
    // bytes after the zero are dropped and are not returned by a later call.
    line.resize(std::strlen(line.c_str()));
    return true;
}

void TrimWhitespace(std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin]))
        ++begin;
    size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
}

void RemoveWhitespace(std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (!IsBlank(c))
            kept += c;
    text = kept;
}

int ReplaceAll(std::string& text, const std::string& from, const std::string& to, bool skipEscaped)
{
    if (from.empty())
        return 0;
    int count = 0;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(from, start);
        if (at == std::string::npos)
            return count;
        // With skipEscaped, an occurrence of a from that starts with a backslash is left alone
        // when a backslash comes right before it.
        if (skipEscaped && at > 0 && from[0] == '\\' && text[at - 1] == '\\') {
            start = at + 1;
            continue;
        }
        text.replace(at, from.size(), to);
        ++count;
        // The search resumes after the inserted text, so a to that contains from is never replaced
        // again; for example, replacing "a" by "aa" in "aa" gives "aaaa" and a count of 2.
        start = at + to.size();
    }
}

void StripQuotes(std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
}

void RemoveTrailingSlash(std::string& text)
{
    // Two characters are needed, so a lone "/" root keeps its separator.
    if (text.size() >= 2 && IsSeparator(text.back()))
        text.pop_back();
}

void AddTrailingBackslash(std::string& text)
{
    if (!text.empty() && !IsSeparator(text.back()))
        text += '/';
}

void UseForwardSlashes(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

std::string GetExeFolder(const char* name)
{
    std::string folder = os::ExecutablePath();
    const size_t last = folder.find_last_of("/\\");
    if (last != std::string::npos)
        folder.erase(last);
    if (name && *name) {
        folder += '/';
        folder += name;
    }
    AddTrailingBackslash(folder);
    return folder;
}

bool IsUncPath(const char* path)
{
    return path && path[0] == '\\' && path[1] == '\\';
}

bool FileOrUncExists(const char* path)
{
    if (!path)
        return false;
    if (IsUncPath(path))
        return true;
    return os::CanOpenForReading(path);
}

bool FileOrUncExists(const std::string& path)
{
    return FileOrUncExists(path.c_str());
}

bool RemoveFile(const char* path)
{
    return path && os::DeleteFile(path);
}

bool RemoveFile(const std::string& path)
{
    return os::DeleteFile(path);
}

int32_t StringToInt(const char* text)
{
    if (!text)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(*p))
        return 0;
    int64_t value = 0;
    for (; std::isdigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // The limit is INT32_MAX + 1 so that "-2147483648" survives the loop. "2147483648" also
        // gets past the loop, but it is refused below once the sign is applied.
        if (value > int64_t(INT32_MAX) + 1)
            return 0; // out of range: a failed conversion
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

bool StringToBool(const char* text)
{
    if (!text)
        return false;
    for (const char* word : {"true", "True", "TRUE"})
        if (std::strcmp(text, word) == 0)
            return true;
    for (const char* word : {"false", "False", "FALSE"})
        if (std::strcmp(text, word) == 0)
            return false;
    // Any other text counts as true only when it parses as a positive integer; for example "2" is
    // true, while "yes" and "-1" are false.
    return StringToInt(text) > 0;
}

void TruncateAtControlChar(char* buffer)
{
    if (!buffer)
        return;
    // Walks from the end and writes a zero over every byte that is 13 or less as a signed char,
    // which takes in every byte of 128 and above, so the text ends at the first such byte.
    for (size_t i = std::strlen(buffer); i > 0; --i)
        if (static_cast<signed char>(buffer[i - 1]) <= 13)
            buffer[i - 1] = '\0';
}

std::string IntToString(int32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

std::string LongToString(long value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    return buffer;
}

std::string IntegerToString(int32_t value)
{
    return LongToString(value);
}

std::string BoolToString(bool value)
{
    return value ? "true" : "false";
}
