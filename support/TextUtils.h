#pragma once

// Text and path utilities: free functions on 8-bit texts that never throw.
// Blanks are space, tab, CR and LF. A path separator is '/' or '\'; the one
// added is '/'.

#include <cstdint>
#include <string>

// Takes the next part off the front of rest (both trimmed); false only when rest is empty.
bool SplitNextToken(std::string& rest, std::string& token, char delimiter);
void TrimWhitespace(std::string& text);
// Takes the next line of a file's bytes from position at, as a C line reader
// does: through its line break, at most maxLength bytes (the rest comes as a
// further line), and ending at a zero byte. False at the end of the bytes.
bool NextLine(const std::string& bytes, size_t& at, size_t maxLength, std::string& line);
void RemoveWhitespace(std::string& text);
// Replaces every occurrence of from by to, left to right; returns the count.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to, bool skipEscaped = false);
void StripQuotes(std::string& text);
void RemoveTrailingSlash(std::string& text);
void AddTrailingBackslash(std::string& text);
// Every backslash becomes '/', the separator of this system.
void UseForwardSlashes(std::string& path);

// The running program's folder with a trailing separator; with a non-empty
// name, that sub-folder of it (also with a trailing separator).
std::string GetExeFolder(const char* name = nullptr);

// True for a UNC path without touching the file system, else when the file opens for reading.
bool FileOrUncExists(const char* path);
bool FileOrUncExists(const std::string& path);
bool IsUncPath(const char* path);
bool RemoveFile(const char* path);
bool RemoveFile(const std::string& path);

int32_t StringToInt(const char* text);
bool StringToBool(const char* text);
// Ends the text at the first byte that is 13 or less or 128 and above.
void TruncateAtControlChar(char* buffer);
std::string IntToString(int32_t value);
std::string LongToString(long value);
std::string IntegerToString(int32_t value);
std::string BoolToString(bool value);
