#pragma once

// Decoded frames kept for later: pictures in 4:2:0 keep their three planes as the decoder left them (half
// the bytes of 24-bit RGB), any other picture is kept as 24-bit RGB. A picture's bytes are one block, so
// that it can be written out and read back whole, and they come from a pool that takes them back when the
// last holder lets go of them: fresh memory for every frame costs more than converting it, as the system
// clears every page of it first.

#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kinemo::media {

// What a decoded picture is: its planes as the decoder left them and how its colours are coded.
struct DecodedPicture
{
    const uint8_t* const* planes = nullptr;
    const int* strides = nullptr;
    int width = 0;
    int height = 0;
    int pixelFormat = -1; // an AVPixelFormat
    int colorSpace = 2;   // an AVColorSpace; 2, unspecified, is taken from the size as FFMS2 does
    int colorRange = 0;   // an AVColorRange; 0, unspecified, is limited unless the format says full
};

// Where a kept picture's planes lie in its block of bytes.
struct TPictureLayout
{
    int width = 0, height = 0;
    int pixelFormat = -1, colorSpace = 2, colorRange = 0;
    int planes = 0;
    // Four, as FFmpeg reads them; the planes past `planes` are empty.
    int strides[4] = {};
    qsizetype offsets[4] = {};
    qsizetype bytes = 0;

    // The layout a picture of this size and format is kept in; an empty one (no bytes) for a format that is
    // kept as RGB or is unknown.
    static TPictureLayout Planar420(int width, int height, int pixelFormat, int colorSpace, int colorRange);
    static TPictureLayout Rgb24(int width, int height);
    // Whether pictures of the format keep their planes.
    static bool IsPlanar420(int pixelFormat);

    bool operator==(const TPictureLayout& other) const;
    bool operator!=(const TPictureLayout& other) const { return !(*this == other); }
};

// Buffers of one size, handed out and taken back (on whichever thread their holder lets go of them).
// Large buffers are mapped several at once on a huge-page boundary, so that where the system offers huge
// pages most of their memory lies in those.
class TBufferPool : public std::enable_shared_from_this<TBufferPool>
{
public:
    // Keeps at most `spareBytes` of buffers let go of.
    static std::shared_ptr<TBufferPool> Make(qsizetype spareBytes);
    ~TBufferPool();
    TBufferPool(const TBufferPool&) = delete;
    TBufferPool& operator=(const TBufferPool&) = delete;

    // A buffer of `bytes`, aligned for SIMD; null when memory runs out. Asking for another size lets go
    // of the spare buffers of the size before.
    std::shared_ptr<uint8_t> Take(qsizetype bytes);

private:
    explicit TBufferPool(qsizetype spareBytes) : spareBytes_(spareBytes) {}
    // Adds buffers never written to fresh_. Called with the mutex held.
    void AllocateFresh(qsizetype bytes);
    static void Free(uint8_t* buffer, qsizetype bytes);
    void FreeAll();
    void GiveBack(uint8_t* buffer, qsizetype bytes);

    const qsizetype spareBytes_;
    std::mutex mutex_;
    qsizetype bufferBytes_ = 0;   // of the buffers below
    std::vector<uint8_t*> spare_; // let go of, at most spareBytes_
    std::vector<uint8_t*> fresh_; // never handed out; they take no memory until written
};

class TPicture
{
public:
    TPicture() = default;
    // A picture of `layout` whose bytes are yet to be written; null when memory runs out or the layout is
    // empty. Without a pool the bytes are the picture's own.
    static TPicture Make(const TPictureLayout& layout, TBufferPool* pool = nullptr);

    bool IsNull() const { return !bytes_; }
    const TPictureLayout& Layout() const { return layout_; }
    int Width() const { return layout_.width; }
    int Height() const { return layout_.height; }
    qsizetype ByteCount() const { return bytes_ ? layout_.bytes : 0; }
    const uint8_t* Bytes() const { return bytes_.get(); }
    uint8_t* Bytes() { return bytes_.get(); }
    uint8_t* Plane(int i) { return bytes_.get() + layout_.offsets[i]; }
    // Nobody else holds its bytes.
    bool IsDetached() const { return bytes_.use_count() == 1; }

    // A view for the converter, valid while the picture lives.
    DecodedPicture Decoded() const;

private:
    TPictureLayout layout_;
    std::shared_ptr<uint8_t> bytes_;
    const uint8_t* planes_[4] = {};
};

} // namespace kinemo::media
