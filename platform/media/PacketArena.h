#pragma once

// Demuxed packets' bytes kept in large blocks of memory. A census holds tens of megabytes of packets ahead
// of its decoders; touched a page at a time, fresh memory costs as much as a third of the demuxing, where a
// block asks the system for its pages at once, as huge pages where it offers them. Only this folder's .cpp
// files include it (FFmpeg's headers).

#include <cstddef>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kinemo::media {

class TPacketArena
{
public:
    explicit TPacketArena(size_t blockBytes = size_t(8) << 20);
    ~TPacketArena();
    TPacketArena(const TPacketArena&) = delete;
    TPacketArena& operator=(const TPacketArena&) = delete;

    // Moves the packet's bytes into the arena, its own buffer released; a packet outlives the arena. Leaves
    // the packet as it was when no memory is to be had.
    void Adopt(AVPacket* packet);

private:
    struct Block;
    Block* Room(size_t bytes);

    const size_t blockBytes_;
    Block* filling_ = nullptr;
};

} // namespace kinemo::media
