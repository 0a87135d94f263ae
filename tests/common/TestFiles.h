#pragma once

// Files with given bytes, reading them back, and the message of what a call raises.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kinemo::test {

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A new folder made from `pattern` (ending in "XXXXXX") with `mode`, removed with all it holds when the
// object goes, after a failed assertion too. Path() is empty when it could not be made.
class TFolderOfTheTest
{
public:
    TFolderOfTheTest(std::string pattern, mode_t mode) : path_(std::move(pattern))
    {
        if (!mkdtemp(path_.data()) || chmod(path_.c_str(), mode) != 0)
            path_.clear();
    }
    ~TFolderOfTheTest()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TFolderOfTheTest(const TFolderOfTheTest&) = delete;
    TFolderOfTheTest& operator=(const TFolderOfTheTest&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

template <typename F> std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// What `f` raises while no file may grow past `bytes`: a full disk half-way
// through a write, without filling one.
template <typename F> std::string ErrorUnderFileSizeLimit(rlim_t bytes, F&& f)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    const std::string error = ErrorOf(std::forward<F>(f));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return error;
}

// A named pipe at path (made with its folder).
inline bool MakePipe(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return mkfifo(path.c_str(), 0600) == 0;
}

// Runs `f` on its own thread: false when it is still waiting after a few
// seconds, as a read blocked on the named pipe `pipe` would. The pipe is then
// opened for writing once, which lets such a read end so the test can go on.
template <typename F> bool ReturnsWithoutAWriter(const std::string& pipe, F&& f)
{
    auto done = std::async(std::launch::async, std::forward<F>(f));
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    for (int i = 0; i < 50 && done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++i) {
        const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    done.wait();
    return false;
}

} // namespace kinemo::test
