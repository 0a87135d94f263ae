#pragma once

#include <string>

namespace kinemo::test {

// Points HOME, the XDG folders and the runtime folder at a fresh temporary
// folder and fixes the C locale. Called by every test main before anything else.
void SetUpHermeticEnvironment();

// The temporary folder that stands in for the user's home during this run.
const std::string& HermeticHome();

// A new empty folder below the hermetic home, unique within the run.
std::string MakeTempFolder(const std::string& hint = "tmp");

} // namespace kinemo::test
