/*
 * Reads one string value from the machine-wide registry, a text file read whole on every call. The
 * wanted key path and value name are normalised once. After that, section headers switch matching
 * on or off, and inside a matching section the first line with that name decides the result. Key
 * text from the file and from the caller passes through the same trimming, lowering and separator
 * rules, so both compare in one form.
 */
#include "platform/os/Registry.h"

#include "platform/os/FileIo.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#ifndef KINEMO_REGISTRY_FILE
#define KINEMO_REGISTRY_FILE "/etc/xdg/Kinemo/registry.ini"
#endif

namespace os {
namespace {

// Empty means no override, and RegistryFilePath then falls back to the build-time path.
std::string g_override;

std::string Trimmed(const std::string& text)
{
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string Unquoted(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Key paths compare without case, with either separator and without outer separators.
std::string NormalisedKey(std::string key)
{
    std::replace(key.begin(), key.end(), '/', '\\');
    key = Lowered(Trimmed(key));
    const std::string root = "hkey_local_machine\\";
    if (key.compare(0, root.size(), root) == 0)
        key.erase(0, root.size());
    // Example: "HKEY_LOCAL_MACHINE/Software/X/" becomes "software\x". Its separators are turned to
    // backslashes, the text is lowered, and the root prefix and trailing separator are removed.
    while (!key.empty() && key.front() == '\\')
        key.erase(0, 1);
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

// A value of another type, written as the registry's export files do:
// "dword:0000001f", "hex:01,02" or "hex(2):...". A plain text that merely
// begins with "hex" ("hexagon/") is a string.
bool IsTypedValue(const std::string& value)
{
    const std::string lowered = Lowered(value);
    if (lowered.compare(0, 6, "dword:") == 0 || lowered.compare(0, 4, "hex:") == 0)
        return true;
    if (lowered.compare(0, 4, "hex(") != 0)
        return false;
    // Example: "hex(2):00" has "):" at index 5, and its first non-hex character after "hex(" is
    // also at 5, so it is typed. "hex():" fails because close must exceed 4.
    const size_t close = lowered.find("):", 4);
    return close != std::string::npos && close > 4 &&
           lowered.find_first_not_of("0123456789abcdef", 4) == close;
}

} // namespace

std::string RegistryFilePath()
{
    return g_override.empty() ? std::string(KINEMO_REGISTRY_FILE) : g_override;
}

void SetRegistryFileOverride(const std::string& path)
{
    g_override = path;
}

std::string ReadMachineRegistryString(const std::string& keyPath, const std::string& valueName)
{
    std::string bytes, error;
    if (!ReadRegularFile(RegistryFilePath(), bytes, error))
        return {};
    std::istringstream file(bytes);
    const std::string wantedKey = NormalisedKey(keyPath);
    const std::string wantedValue = Lowered(valueName);
    bool inKey = false;
    std::string line;
    while (std::getline(file, line)) {
        line = Trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.rfind(']');
            // A header without ']', or one naming another key, turns matching off, so values are
            // skipped until a matching header turns it back on.
            inKey = close != std::string::npos && NormalisedKey(line.substr(1, close - 1)) == wantedKey;
            continue;
        }
        if (!inKey)
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        if (Lowered(Unquoted(Trimmed(line.substr(0, equals)))) != wantedValue)
            continue;
        const std::string value = Trimmed(line.substr(equals + 1));
        // Quotes are stripped only when the value also ends with one; a lone opening quote is
        // returned as written.
        if (!value.empty() && value.front() == '"')
            return Unquoted(value);
        if (IsTypedValue(value))
            return {}; // not a string value
        return value;
    }
    return {};
}

} // namespace os
