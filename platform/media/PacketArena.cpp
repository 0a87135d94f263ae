#include "platform/media/PacketArena.h"

#include <atomic>
#include <cstring>
#include <sys/mman.h>

extern "C" {
#include <libavutil/buffer.h>
}

namespace kinemo::media {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kAlignment = 64;

size_t RoundUp(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

} // namespace

// A block lives while the arena fills it or a packet holds a part of it.
struct TPacketArena::Block
{
    uint8_t* mapping = nullptr;
    size_t mappedBytes = 0;
    uint8_t* start = nullptr;
    size_t size = 0, used = 0;
    std::atomic<int> holders{1};

    static Block* Map(size_t bytes)
    {
        // Aligned to a huge page, so that the whole block can be made of them.
        const size_t mappedBytes = bytes + kHugePage;
        void* mapping =
            mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return nullptr;
        auto* block = new (std::nothrow) Block;
        if (!block) {
            munmap(mapping, mappedBytes);
            return nullptr;
        }
        block->mapping = static_cast<uint8_t*>(mapping);
        block->mappedBytes = mappedBytes;
        block->start = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(mapping), kHugePage));
        block->size = bytes;
#ifdef MADV_HUGEPAGE
        madvise(block->start, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
        // Pages asked for at once, not one fault at a time; older kernels fault them in as they are written.
        madvise(block->start, bytes, MADV_POPULATE_WRITE);
#endif
        return block;
    }

    void Release()
    {
        if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            munmap(mapping, mappedBytes);
            delete this;
        }
    }

    static void ReleaseFromPacket(void* opaque, uint8_t*)
    {
        static_cast<Block*>(opaque)->Release();
    }
};

TPacketArena::TPacketArena(size_t blockBytes) : blockBytes_(RoundUp(blockBytes, kHugePage)) {}

TPacketArena::~TPacketArena()
{
    if (filling_)
        filling_->Release();
}

TPacketArena::Block* TPacketArena::Room(size_t bytes)
{
    if (filling_ && filling_->size - filling_->used >= bytes)
        return filling_;
    // A packet larger than a block gets a block of its own.
    Block* block = Block::Map(RoundUp(std::max(bytes, blockBytes_), kHugePage));
    if (!block)
        return nullptr;
    if (filling_)
        filling_->Release();
    filling_ = block;
    return block;
}

void TPacketArena::Adopt(AVPacket* packet)
{
    if (!packet || packet->size <= 0)
        return;
    const size_t bytes = size_t(packet->size) + AV_INPUT_BUFFER_PADDING_SIZE;
    Block* block = Room(RoundUp(bytes, kAlignment));
    if (!block)
        return;
    uint8_t* data = block->start + block->used;
    block->holders.fetch_add(1, std::memory_order_relaxed);
    AVBufferRef* buffer = av_buffer_create(data, bytes, Block::ReleaseFromPacket, block, 0);
    if (!buffer) {
        block->Release();
        return;
    }
    block->used += RoundUp(bytes, kAlignment);
    std::memcpy(data, packet->data, size_t(packet->size));
    std::memset(data + packet->size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    av_buffer_unref(&packet->buf);
    packet->buf = buffer;
    packet->data = data;
}

} // namespace kinemo::media
