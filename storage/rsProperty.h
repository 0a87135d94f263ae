#pragma once

// One line of a property saver's list: Path[,"Default","KeyName",FLAGS].

#include <string>

enum TrsPropertyType
{
    ptPublished,
    ptCustom,
    ptUser,
    ptVariable
};

enum TrsPropertyState
{
    psNormal,
    psRead,
    psWrite
};

class TrsProperty
{
public:
    std::string Path;
    std::string KeyName;
    std::string Default;
    bool Enabled = true;
    TrsPropertyType PropType = ptPublished;
    TrsPropertyState State = psNormal;
    bool Encrypted = false;

    void Parse(const std::string& line);
    // Letters: E or other (disabled); P, C, U, V; D, R, W; optional C (encrypted).
    // Unknown letters select the default kind and state.
    void SetFlags(const std::string& flags);
    // KeyName, or Path when KeyName is empty.
    std::string GetKeyName() const { return KeyName.empty() ? Path : KeyName; }
    std::string GetFlagsText() const;
    std::string GetLine() const;
};
