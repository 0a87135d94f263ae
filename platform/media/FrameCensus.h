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
#include <unordered_map>
#include <vector>

namespace kinemo::media {

// A fingerprint of every visible byte of a picture; pictures with equal fingerprints are taken as equal.
uint64_t FingerprintOf(const DecodedPicture& picture);
// A fingerprint of a block of bytes (a coded picture).
uint64_t FingerprintOf(const uint8_t* bytes, size_t size);

class TFrameCensus
{
public:
    // A keyframe packet as the demuxer reads it, and how many pictures the decoder had given before it was
    // sent: no picture decoded from it or from a later packet comes earlier in the movie. It is known again
    // after a seek by its bytes: its times and position there may differ from those of reading in order (a
    // program stream's parser gives them anew).
    struct KeyPoint
    {
        uint64_t bytes = 0; // the fingerprint of the coded picture
        int64_t dts = INT64_MIN, pts = INT64_MIN;
        int framesBefore = 0;
        // Where the packet starts in the file, reading in order (-1 unknown): seeks by position find it where
        // times repeat or jump (files joined end to end, a recording's clock reset).
        int64_t pos = -1;
    };

    // Decodes the movie from its start, on `threads` threads; none when it cannot be read or has no frames,
    // and when `keepGoing`, told the share of the file read in percent after every packet, returns false.
    static std::optional<TFrameCensus> Take(const QString& movie, int threads,
                                            const std::function<bool(int percent)>& keepGoing);
    // A census written by Serialize; none when the bytes are not one.
    static std::optional<TFrameCensus> Parse(const QByteArray& bytes);
    QByteArray Serialize() const;

    int Frames() const { return int(fingerprints_.size()); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Frames a second as the container tells; 0 when it does not.
    double Fps() const { return fps_; }
    uint64_t Fingerprint(int n) const { return fingerprints_[size_t(n)]; }
    const std::vector<KeyPoint>& Keys() const { return keys_; }
    // The frames whose picture has this fingerprint, ascending.
    const std::vector<int>& FramesWith(uint64_t fingerprint) const;

private:
    void Catalogue();

    std::vector<uint64_t> fingerprints_;
    std::vector<KeyPoint> keys_;
    int width_ = 0, height_ = 0;
    double fps_ = 0;
    std::unordered_map<uint64_t, std::vector<int>> framesWith_;
};

} // namespace kinemo::media
