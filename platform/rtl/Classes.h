#pragma once

// Streams of the class library's run-time part.

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TSeekOrigin
{
    soBeginning,
    soCurrent,
    soEnd
};

class TStream
{
public:
    virtual ~TStream() = default;

    // Move at most count bytes; return how many moved.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    int64_t Size();

    // Exactly count bytes, or EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source's position; count 0 copies the whole source from its start.
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream
{
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;

    void Clear();
    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }
    int64_t DataSize() const { return static_cast<int64_t>(data_.size()); }

    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target) const;
    // Raises EFOpenError ("Cannot open file "%s". %s") when the file cannot be
    // read; only a regular file of a sensible size is (never a pipe or a device).
    void LoadFromFile(const std::string& fileName);
    // Replaces the file atomically: the bytes go to a temporary file in the same
    // folder, which is then renamed over the old one, so a failed save leaves
    // the old file as it was. Raises EFCreateError ("Cannot create file "%s". %s").
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};
