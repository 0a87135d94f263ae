/*
 * Reads and writes one property-list line. Parse first looks for a flag group of three or four
 * letters after a comma at the end of the line. It hands that group to SetFlags and cuts it off,
 * then splits the rest at its first comma and at the first quote-comma-quote into Path, the
 * unquoted Default and the unquoted KeyName. GetLine rebuilds the line from those fields and
 * GetFlagsText. It leaves out the whole optional part when the flags read EPD and both strings are
 * empty.
 */
#include "storage/rsProperty.h"

namespace {

std::string Unquoted(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

} // namespace

void TrsProperty::SetFlags(const std::string& flags)
{
    // Every field is reset first, so an empty or short flag string leaves the defaults (enabled,
    // published, normal, not encrypted) rather than earlier values.
    Enabled = true;
    PropType = ptPublished;
    State = psNormal;
    Encrypted = false;
    if (flags.empty())
        return;
    Enabled = flags[0] == 'E';
    if (flags.size() > 1) {
        switch (flags[1]) {
        case 'C':
            PropType = ptCustom;
            break;
        case 'U':
            PropType = ptUser;
            break;
        case 'V':
            PropType = ptVariable;
            break;
        default:
            PropType = ptPublished;
            break;
        }
    }
    if (flags.size() > 2)
        State = flags[2] == 'R' ? psRead : (flags[2] == 'W' ? psWrite : psNormal);
    Encrypted = flags.size() > 3 && flags[3] == 'C';
}

void TrsProperty::Parse(const std::string& input)
{
    std::string line = input;
    const size_t length = line.size();
    std::string flags;
    if (length >= 4 && line[length - 4] == ',')
        flags = line.substr(length - 3);
    else if (length >= 5 && line[length - 5] == ',')
        flags = line.substr(length - 4);
    // A line ending in a comma has no flag group: in Form.Top,"5","", the last three characters
    // "", follow a comma and would otherwise be taken for flags.
    if (!flags.empty() && line.back() != ',') {
        SetFlags(flags);
        line.resize(length - flags.size());
    } else {
        SetFlags(std::string());
    }
    Default.clear();
    KeyName.clear();
    size_t pathEnd = line.size();
    if (!line.empty() && line.back() == ',') {
        const size_t finalComma = line.size() - 1;
        const size_t p1 = line.find(',');
        const size_t p2 = line.find("\",\"");
        size_t end = finalComma;
        if (p2 != std::string::npos && p2 > p1) {
            const size_t q = p2 + 1;
            KeyName = line.substr(q + 1, finalComma - q - 1);
            if (line[finalComma - 1] == '"' && line[q + 1] == '"' && KeyName.size() >= 2)
                KeyName = KeyName.substr(1, KeyName.size() - 2);
            end = q;
        }
        if (p1 < end) {
            Default = Unquoted(line.substr(p1 + 1, end - p1 - 1));
            pathEnd = p1;
        } else {
            pathEnd = finalComma;
        }
    }
    Path = line.substr(0, pathEnd);
}

std::string TrsProperty::GetFlagsText() const
{
    std::string text;
    text += Enabled ? 'E' : 'D';
    text += "PCUV"[PropType];
    text += "DRW"[State];
    if (Encrypted)
        text += 'C';
    return text;
}

std::string TrsProperty::GetLine() const
{
    const std::string flags = GetFlagsText();
    std::string line = Path;
    if (flags != "EPD" || !Default.empty() || !KeyName.empty())
        line += ",\"" + Default + "\",\"" + KeyName + "\",";
    if (flags != "EPD")
        line += flags;
    return line;
}
