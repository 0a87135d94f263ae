#pragma once

// What a movie's frames are, learnt once by decoding it from its start in order: the only reading that is
// exact by definition, since frame n is the n-th picture of that decoding. The census counts the frames,
// keeps a fingerprint of each picture, so that a frame found any faster way (a seek) can be checked against
// it, and notes where the keyframes lie, so that seeks know where to start. Kept in the cache beside the
// movie's index, so that a movie opened again is not decoded again.

#include "platform/media/Picture.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kinemo::media {

// A fingerprint of every visible byte of a picture; pictures with equal fingerprints are taken as equal.
uint64_t FingerprintOf(const DecodedPicture& picture);
// A fingerprint of a block of bytes (a coded picture).
uint64_t FingerprintOf(const uint8_t* bytes, size_t size);

class TFrameCensus
{
public:
    // A keyframe packet as the demuxer reads it in order, and how many pictures of the in-order decoding
    // come before any picture decoded from it or from a later packet. It is known again after a seek by
    // its bytes: its times there may differ from those of reading in order (a program stream's parser gives
    // them anew).
    struct KeyPoint
    {
        uint64_t bytes = 0; // the fingerprint of the coded picture
        int64_t dts = INT64_MIN, pts = INT64_MIN;
        // Where the packet starts in the file, reading in order (-1 unknown): seeks by position find it where
        // times repeat or jump (files joined end to end, a recording's clock reset).
        int64_t pos = -1;
        int framesBefore = 0;
    };

    // Frame or keyframe numbers, ascending.
    class Numbers
    {
    public:
        Numbers() = default;
        Numbers(const int32_t* first, const int32_t* last) : first_(first), last_(last) {}
        const int32_t* begin() const { return first_; }
        const int32_t* end() const { return last_; }
        size_t size() const { return size_t(last_ - first_); }
        bool empty() const { return first_ == last_; }

    private:
        const int32_t* first_ = nullptr;
        const int32_t* last_ = nullptr;
    };

    // Decodes the movie, split at keyframes into parts that `decoders` decoders take side by side (one
    // decodes it in order); none when it cannot be read or has no frames, and when `keepGoing`, told the
    // share of the work done in percent and the pictures decoded so far several times a second, returns
    // false. A read that fails before the end of the file gives none as well, and its FFmpeg error code in
    // `readError`.
    using Progress = std::function<bool(int percent, int frames)>;
    static std::optional<TFrameCensus> Take(const QString& movie, int decoders, const Progress& keepGoing,
                                            int* readError = nullptr);
    // A census written by Serialize; none when the bytes are not one.
    static std::optional<TFrameCensus> Parse(const QByteArray& bytes);
    QByteArray Serialize() const;

    int Frames() const { return int(fingerprints_.size()); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Frames a second as the container tells; 0 when it does not.
    double Fps() const { return fps_; }
    uint64_t Fingerprint(int n) const { return fingerprints_[size_t(n)]; }
    // Keyframes closer than a few frames to the one kept before (every picture of an intra-only movie) are
    // not kept: decoding the pictures between costs little, the memory of every one of them much.
    const std::vector<KeyPoint>& Keys() const { return keys_; }
    Numbers FramesWith(uint64_t fingerprint) const;
    // The keyframes whose coded picture has the fingerprint `bytes`.
    Numbers KeysWithBytes(uint64_t bytes) const;
    // How many decoders' runs the census taken here was joined from; 1 when it was decoded in order or
    // parsed. For tests and benchmarks.
    int Runs() const { return runs_; }
    // The memory it takes, for benchmarks.
    size_t MemoryBytes() const;

private:
    friend class TCensusTaking;
    void Catalogue();

    std::vector<uint64_t> fingerprints_;
    std::vector<KeyPoint> keys_;
    int width_ = 0, height_ = 0;
    double fps_ = 0;
    int runs_ = 1;
    // Every frame, ordered by fingerprint, then by number; every keyframe, by its bytes, then by number.
    std::vector<int32_t> byFingerprint_, keysByBytes_;
};

} // namespace kinemo::media
