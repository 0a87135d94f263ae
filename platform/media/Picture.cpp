#include "platform/media/Picture.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace kinemo::media {

namespace {

constexpr size_t kHugePage = 2 * 1024 * 1024;
// Buffers from this size on are mapped several at once, in regions of about kRegionBytes.
constexpr size_t kSmallBuffer = 256 * 1024;
constexpr size_t kRegionBytes = 16 * 1024 * 1024;
// Rows, planes and buffers start on this boundary, which FFmpeg's vector routines read best.
constexpr int kAlign = 16;

int Aligned(qsizetype bytes)
{
    return int((bytes + kAlign - 1) / kAlign * kAlign);
}

size_t MappedLength(qsizetype bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (size_t(bytes) + page - 1) / page * page;
}

} // namespace

// ------------------------------------------------------------------ layout

bool TPictureLayout::IsPlanar420(int pixelFormat)
{
    return pixelFormat == AV_PIX_FMT_YUV420P || pixelFormat == AV_PIX_FMT_YUVJ420P;
}

TPictureLayout TPictureLayout::Planar420(int width, int height, int pixelFormat, int colorSpace,
                                         int colorRange)
{
    TPictureLayout layout;
    if (!IsPlanar420(pixelFormat) || width <= 0 || height <= 0)
        return layout;
    layout.width = width;
    layout.height = height;
    layout.pixelFormat = pixelFormat;
    layout.colorSpace = colorSpace;
    layout.colorRange = colorRange;
    layout.planes = 3;
    // Chroma covers odd edges with a sample of its own, as decoders round.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    layout.strides[0] = Aligned(width);
    layout.strides[1] = layout.strides[2] = Aligned(chromaWidth);
    layout.offsets[1] = qsizetype(layout.strides[0]) * height;
    layout.offsets[2] = layout.offsets[1] + qsizetype(layout.strides[1]) * chromaHeight;
    layout.bytes = layout.offsets[2] + qsizetype(layout.strides[2]) * chromaHeight;
    return layout;
}

TPictureLayout TPictureLayout::Rgb24(int width, int height)
{
    TPictureLayout layout;
    if (width <= 0 || height <= 0)
        return layout;
    layout.width = width;
    layout.height = height;
    layout.pixelFormat = AV_PIX_FMT_RGB24;
    layout.colorRange = AVCOL_RANGE_JPEG;
    layout.planes = 1;
    layout.strides[0] = Aligned(qsizetype(width) * 3);
    layout.bytes = qsizetype(layout.strides[0]) * height;
    return layout;
}

bool TPictureLayout::operator==(const TPictureLayout& other) const
{
    for (int i = 0; i < 4; ++i)
        if (strides[i] != other.strides[i] || offsets[i] != other.offsets[i])
            return false;
    return width == other.width && height == other.height && pixelFormat == other.pixelFormat &&
           colorSpace == other.colorSpace && colorRange == other.colorRange && planes == other.planes &&
           bytes == other.bytes;
}

// ------------------------------------------------------------------ pool

std::shared_ptr<TBufferPool> TBufferPool::Make(qsizetype spareBytes)
{
    return std::shared_ptr<TBufferPool>(new TBufferPool(spareBytes));
}

TBufferPool::~TBufferPool()
{
    FreeAll();
}

void TBufferPool::FreeAll()
{
    for (uint8_t* buffer : spare_)
        Free(buffer, bufferBytes_);
    for (uint8_t* buffer : fresh_)
        Free(buffer, bufferBytes_);
    spare_.clear();
    fresh_.clear();
}

// A fresh buffer in small pages takes hundreds of page faults when it is first written, each costing more
// than converting the picture in it (a fault costs some 13 us on a virtual machine): buffers are mapped
// several at once, on a huge-page boundary, so that where the system offers huge pages most of them lie
// in those. A buffer's pages go back to the system on their own.
void TBufferPool::AllocateFresh(qsizetype bytes)
{
    if (size_t(bytes) < kSmallBuffer) {
        fresh_.push_back(static_cast<uint8_t*>(::operator new(size_t(bytes), std::align_val_t(kAlign))));
        return;
    }
    const size_t slot = MappedLength(bytes);
    const size_t slots = std::max<size_t>(1, kRegionBytes / slot);
    const size_t used = slot * slots;
    const size_t length = used + kHugePage;
    void* region = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t from = reinterpret_cast<uintptr_t>(region);
    const uintptr_t start = (from + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (start > from)
        munmap(region, start - from);
    if (const size_t tail = length - (start - from) - used)
        munmap(reinterpret_cast<void*>(start + used), tail);
    madvise(reinterpret_cast<void*>(start), used, MADV_HUGEPAGE);
    // Taken from the end, the slots are handed out in address order.
    for (size_t i = slots; i-- > 0;)
        fresh_.push_back(reinterpret_cast<uint8_t*>(start + i * slot));
}

void TBufferPool::Free(uint8_t* buffer, qsizetype bytes)
{
    if (size_t(bytes) < kSmallBuffer)
        ::operator delete(buffer, std::align_val_t(kAlign));
    else
        munmap(buffer, MappedLength(bytes));
}

std::shared_ptr<uint8_t> TBufferPool::Take(qsizetype bytes)
{
    if (bytes <= 0)
        return nullptr;
    uint8_t* buffer = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (bufferBytes_ != bytes) {
            FreeAll();
            bufferBytes_ = bytes;
        }
        // Memory written before first: its pages are there already.
        std::vector<uint8_t*>& from = spare_.empty() ? fresh_ : spare_;
        try {
            if (from.empty())
                AllocateFresh(bytes);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        buffer = from.back();
        from.pop_back();
    }
    try {
        // Each holder holds the pool too, so the buffer always has a pool to go back to.
        return std::shared_ptr<uint8_t>(
            buffer, [pool = shared_from_this(), bytes](uint8_t* given) { pool->GiveBack(given, bytes); });
    } catch (const std::bad_alloc&) {
        return nullptr; // the buffer went back to the pool
    }
}

void TBufferPool::GiveBack(uint8_t* buffer, qsizetype bytes)
{
    {
        std::lock_guard lock(mutex_);
        if (bytes == bufferBytes_ && qsizetype(spare_.size() + 1) * bufferBytes_ <= spareBytes_) {
            spare_.push_back(buffer);
            return;
        }
    }
    Free(buffer, bytes);
}

// ------------------------------------------------------------------ picture

TPicture TPicture::Make(const TPictureLayout& layout, TBufferPool* pool)
{
    TPicture picture;
    if (layout.bytes <= 0)
        return picture;
    if (pool) {
        picture.bytes_ = pool->Take(layout.bytes);
    } else {
        try {
            picture.bytes_ = std::shared_ptr<uint8_t>(
                static_cast<uint8_t*>(::operator new(size_t(layout.bytes), std::align_val_t(kAlign))),
                [](uint8_t* bytes) { ::operator delete(bytes, std::align_val_t(kAlign)); });
        } catch (const std::bad_alloc&) {
        }
    }
    if (!picture.bytes_)
        return picture;
    picture.layout_ = layout;
    for (int i = 0; i < layout.planes; ++i)
        picture.planes_[i] = picture.bytes_.get() + layout.offsets[i];
    return picture;
}

DecodedPicture TPicture::Decoded() const
{
    if (!bytes_)
        return {};
    return {planes_,           layout_.strides,     layout_.width,
            layout_.height,    layout_.pixelFormat, layout_.colorSpace,
            layout_.colorRange};
}

} // namespace kinemo::media
