#include "platform/media/FrameConverter.h"

#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace kinemo::media {

namespace {

// Unspecified colour matrices are guessed from the picture size, as FFMS2 guesses them: high definition
// is BT.709, anything smaller BT.601.
int MatrixOf(const DecodedPicture& picture)
{
    if (picture.colorSpace != AVCOL_SPC_UNSPECIFIED && picture.colorSpace != AVCOL_SPC_RESERVED)
        return picture.colorSpace;
    return picture.width > 1024 || picture.height >= 600 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
}

bool IsFullRange(const DecodedPicture& picture)
{
    if (picture.colorRange == AVCOL_RANGE_JPEG)
        return true;
    if (picture.colorRange == AVCOL_RANGE_MPEG)
        return false;
    switch (picture.pixelFormat) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        break;
    }
    // RGB and grey pictures carry full-range samples; only YUV ones default to the limited range.
    const AVPixFmtDescriptor* descriptor =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.pixelFormat));
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

} // namespace

// Buffers of one size, handed out as pictures and taken back when those are let go of (on whichever
// thread that happens).
struct TFrameConverter::BufferPool
{
    std::mutex mutex;
    qsizetype bufferBytes = 0; // of the buffers kept; buffers of another size are freed when they come back
    std::vector<uchar*> spare;

    struct Lease
    {
        std::shared_ptr<BufferPool> pool;
        uchar* buffer;
        qsizetype bytes;
    };

    // Buffers of a huge page or more are mapped from the system whole and start on a huge-page boundary,
    // so that where the system offers huge pages the bulk of a frame is one of them: a fresh 720p buffer
    // in small pages takes some 700 page faults when it is first written, which cost more than converting
    // the frame.
    static uchar* Allocate(qsizetype bytes)
    {
        if (size_t(bytes) < kHugePage)
            return static_cast<uchar*>(::operator new(size_t(bytes)));
        const size_t used = MappedLength(bytes);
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
        return reinterpret_cast<uchar*>(start);
    }
    static void Free(uchar* buffer, qsizetype bytes)
    {
        if (size_t(bytes) < kHugePage)
            ::operator delete(buffer);
        else
            munmap(buffer, MappedLength(bytes));
    }
    static size_t MappedLength(qsizetype bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        return (size_t(bytes) + page - 1) / page * page;
    }

    // Called by QImage when the last copy of a pooled picture goes.
    static void GiveBack(void* info)
    {
        const std::unique_ptr<Lease> lease(static_cast<Lease*>(info));
        BufferPool& pool = *lease->pool;
        {
            std::lock_guard lock(pool.mutex);
            if (lease->bytes == pool.bufferBytes &&
                qsizetype(pool.spare.size() + 1) * pool.bufferBytes <= kSpareBytes) {
                pool.spare.push_back(lease->buffer);
                return;
            }
        }
        Free(lease->buffer, lease->bytes);
    }

    ~BufferPool()
    {
        for (uchar* buffer : spare)
            Free(buffer, bufferBytes);
    }

    static constexpr size_t kHugePage = 2 * 1024 * 1024;
};

TFrameConverter::TFrameConverter() : pool_(std::make_shared<BufferPool>()) {}

TFrameConverter::~TFrameConverter()
{
    sws_freeContext(context_);
}

QImage TFrameConverter::PooledPicture(int width, int height)
{
    // QImage's own layout for RGB888, so that the picture is like any other: rows padded to 4 bytes.
    const qsizetype bytesPerLine = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype bytes = bytesPerLine * height;
    uchar* buffer = nullptr;
    {
        std::lock_guard lock(pool_->mutex);
        if (pool_->bufferBytes != bytes) {
            for (uchar* old : pool_->spare)
                BufferPool::Free(old, pool_->bufferBytes);
            pool_->spare.clear();
            pool_->bufferBytes = bytes;
        }
        if (!pool_->spare.empty()) {
            buffer = pool_->spare.back();
            pool_->spare.pop_back();
        }
    }
    try {
        if (!buffer)
            buffer = BufferPool::Allocate(bytes);
        auto* lease = new BufferPool::Lease{pool_, buffer, bytes};
        return QImage(buffer, width, height, bytesPerLine, QImage::Format_RGB888, &BufferPool::GiveBack,
                      lease);
    } catch (const std::bad_alloc&) {
        if (buffer)
            BufferPool::Free(buffer, bytes);
        return {};
    }
}

QImage TFrameConverter::ToRgb(const DecodedPicture& picture, int width, int height)
{
    if (!picture.planes || !picture.strides || picture.width <= 0 || picture.height <= 0 || width <= 0 ||
        height <= 0 || !av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.pixelFormat)))
        return {};
    if (!context_ || picture.width != sourceWidth_ || picture.height != sourceHeight_ ||
        picture.pixelFormat != sourceFormat_ || width != width_ || height != height_) {
        sws_freeContext(context_);
        // No accurate rounding and no full chroma interpolation: with either, swscale leaves its direct
        // YUV-to-RGB routines for a generic path about ten times as slow, for differences of a level or so.
        context_ =
            sws_getContext(picture.width, picture.height, static_cast<AVPixelFormat>(picture.pixelFormat),
                           width, height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!context_)
            return {};
        sourceWidth_ = picture.width;
        sourceHeight_ = picture.height;
        sourceFormat_ = picture.pixelFormat;
        width_ = width;
        height_ = height;
        colorSpace_ = srcFullRange_ = -1;
    }
    const int matrix = MatrixOf(picture);
    const int fullRange = IsFullRange(picture) ? 1 : 0;
    if (matrix != colorSpace_ || fullRange != srcFullRange_) {
        const int* coefficients = sws_getCoefficients(matrix);
        // Brightness 0, contrast and saturation 1.0 (16.16 fixed point).
        sws_setColorspaceDetails(context_, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
        colorSpace_ = matrix;
        srcFullRange_ = fullRange;
    }
    QImage image = PooledPicture(width, height);
    if (image.isNull())
        return {};
    uint8_t* const destination[] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStrides[] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(context_, picture.planes, picture.strides, 0, picture.height, destination,
                  destinationStrides) != height)
        return {};
    return image;
}

} // namespace kinemo::media
