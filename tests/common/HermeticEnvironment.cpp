/*
 * Builds a fresh temporary home with its XDG folders, points the environment at it and fixes the C
 * locale. The setup must run first, because MakeTempFolder builds below the home it records. The
 * home is deleted when the process exits.
 */
#include "tests/common/HermeticEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace kinemo::test {
namespace {

std::string g_home;

void RemoveHome()
{
    // Setting KINEMO_KEEP_TEST_HOME leaves the folder in place to be looked at; errors while
    // removing are ignored.
    if (!g_home.empty() && !std::getenv("KINEMO_KEEP_TEST_HOME")) {
        std::error_code ec;
        fs::remove_all(g_home, ec);
    }
}

} // namespace

void SetUpHermeticEnvironment()
{
    std::string pattern = (fs::temp_directory_path() / "kinemo-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the path it created.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the temporary home folder");
    g_home = pattern;
    std::atexit(RemoveHome);

    const fs::path home(g_home);
    const fs::path runtime = home / "runtime";
    for (const auto& dir : {home / ".config", home / ".local/share", home / ".cache", runtime, home / "Documents"})
        fs::create_directories(dir);
    // The runtime folder is made readable, writable and enterable by its owner alone (0700).
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    setenv("HOME", g_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    setenv("LC_ALL", "C", 1);
    setenv("LANG", "C", 1);
    std::setlocale(LC_ALL, "C");
}

const std::string& HermeticHome() { return g_home; }

std::string MakeTempFolder(const std::string& hint)
{
    // The number counts up per process, so two calls with hint "x" give tmp/x-1 and then tmp/x-2.
    static int counter = 0;
    fs::path dir = fs::path(g_home) / "tmp" / (hint + "-" + std::to_string(++counter));
    fs::create_directories(dir);
    return dir.string();
}

} // namespace kinemo::test
