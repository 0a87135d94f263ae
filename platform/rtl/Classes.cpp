/*
 * Byte streams: TStream builds size queries, exact-count reads and writes, and chunked copying on
 * four virtual primitives, and TMemoryStream implements those primitives over a byte vector with a
 * cursor. Loading and saving files go through the OS helpers, and their error text is carried into
 * the raised exception.
 */
#include "platform/rtl/Classes.h"

#include "platform/os/FileIo.h"

#include <algorithm>
#include <cstring>

int64_t TStream::Size()
{
    // Three seeks: note the position, jump to the end to learn the size, then go back, so the
    // caller's position is kept.
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    if (count < 0 || (count > 0 && Read(buffer, count) != count))
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count < 0 || (count > 0 && Write(buffer, count) != count))
        throw EWriteError("Stream write error");
}

// Copies in 64 KiB chunks, each read exactly, so a source that runs short throws after the earlier
// chunks are already written. Example: 150000 bytes go as 65536, 65536 and 18928.
int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    int64_t done = 0;
    char buffer[65536];
    while (done < count) {
        const int64_t n = std::min<int64_t>(count - done, sizeof buffer);
        source.ReadBuffer(buffer, n);
        WriteBuffer(buffer, n);
        done += n;
    }
    return done;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // Seek can leave the position past the end; available is then negative, and the read returns
    // 0.
    const int64_t available = DataSize() - position_;
    const int64_t n = std::max<int64_t>(0, std::min(count, available));
    if (n > 0)
        std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const int64_t end = position_ + count;
    // Writing past the end grows the vector, and a gap left by seeking beyond the end is filled
    // with zero bytes.
    if (end > DataSize())
        data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = position_;
    else if (origin == TSeekOrigin::soEnd)
        base = DataSize();
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::SetSize(int64_t size)
{
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    position_ = std::min(position_, DataSize());
}

void TMemoryStream::Clear()
{
    // Swapping with an empty vector also gives the capacity back, which clear() would keep.
    std::vector<uint8_t>().swap(data_);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    // Rewinding first makes the whole source the content, whatever its position was.
    source.SetPosition(0);
    const int64_t size = source.Size();
    SetSize(size);
    position_ = 0;
    if (size > 0)
        source.ReadBuffer(data_.data(), size);
}

void TMemoryStream::SaveToStream(TStream& target) const
{
    target.WriteBuffer(data_.data(), DataSize());
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    std::string bytes, error;
    if (!os::ReadRegularFile(fileName, bytes, error))
        throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), error.c_str()));
    data_.assign(bytes.begin(), bytes.end());
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) const
{
    std::string error;
    if (!os::WriteFileAtomically(fileName, data_.data(), data_.size(), error))
        throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(), error.c_str()));
}
