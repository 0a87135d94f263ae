// Stands in for the Quillworks updater: records its arguments, one a line,
// then its working folder as the last line, into $KINEMO_FAKE_UPDATER_LOG.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* log = std::getenv("KINEMO_FAKE_UPDATER_LOG");
    if (!log)
        return 1;
    const std::string partial = std::string(log) + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "arg:%s\n", argv[i]);
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd))
        std::fprintf(file, "cwd:%s\n", cwd);
    std::fclose(file);
    // Renamed whole, so the test never reads a half-written record.
    return std::rename(partial.c_str(), log) == 0 ? 0 : 1;
}
