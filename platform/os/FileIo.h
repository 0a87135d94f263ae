#pragma once

// Reading and writing whole files safely. Plain POSIX, no Qt, so the run-time
// library and the support library can both use it.
//
// Reading: only regular files are read, the open never blocks (a named pipe
// or a device is refused, not waited for) and a read stops at a size cap.
// Writing: the bytes go to a temporary file in the target's folder; every
// write, the flush to disk and the close are checked; only then is it renamed
// over the target. A failure at any step leaves the old file byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// Settings, projects, templates and key files are small texts; anything
// longer than this is not one of them.
inline constexpr int64_t kMaxReadFileBytes = 16 * 1024 * 1024;

// Opens a regular file for reading without blocking; -1 with a reason in
// error otherwise. missing (when given) tells whether the path does not exist.
int OpenRegularFileForReading(const std::string& path, std::string& error, bool* missing = nullptr);

// Reads a whole regular file of at most maxBytes into bytes.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& error,
                     int64_t maxBytes = kMaxReadFileBytes, bool* missing = nullptr);

// Writes a file in one piece, replacing the old one only when every byte
// reached the disk. A symbolic link is followed to the file it names (a link
// to a folder, a pipe or a device is refused; a link that leads nowhere is
// replaced itself); a pipe or device node at the path itself is replaced by
// the new file; a folder is refused. In a world-writable sticky folder (/tmp)
// anyone can plant a link, so there a link is followed only when it belongs
// to the user or to the folder's owner; any other makes the save fail.
//
// The temporary file is ".<name>.<pid>-<n>.tmp" beside the target, created
// exclusively and locked while it is written. Opening a save of a file
// removes that file's temporary files left by saves that were killed: those
// whose process no longer runs and that no one holds locked.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const std::string& path);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    // Removes the temporary file when Commit did not succeed.
    ~AtomicFileWriter();

    bool Open();
    bool Write(const void* data, size_t size);
    // Flushes to disk, closes and renames over the target.
    bool Commit();

    // Why the last step failed.
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& reason);
    void Discard();

    std::string path_;
    // The folder the file is replaced in, held open from the checked walk of
    // the path to the rename, so no link swapped in later is followed.
    int folder_ = -1;
    std::string name_;
    std::string temporary_; // name in folder_
    std::string error_;
    int fd_ = -1;
};

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// Creates a new empty file; never follows a symbolic link and never opens a
// file that already exists (errno EEXIST then).
bool CreateNewFile(const std::string& path);

} // namespace os
