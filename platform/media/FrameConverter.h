#pragma once

// Turns decoded pictures (any FFmpeg pixel format) into 24-bit RGB images. FFMS2's own conversion always
// rounds accurately and interpolates chroma in full, which for a 720p frame costs more than decoding it;
// this one takes FFmpeg's direct YUV-to-RGB routines where they exist.

#include <QImage>
#include <cstdint>
#include <memory>

struct SwsContext;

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

class TFrameConverter
{
public:
    TFrameConverter();
    ~TFrameConverter();
    TFrameConverter(const TFrameConverter&) = delete;
    TFrameConverter& operator=(const TFrameConverter&) = delete;

    // The picture as RGB888 of `width` x `height` (scaled when its own size differs); null when the
    // format is unknown or memory runs out.
    QImage ToRgb(const DecodedPicture& picture, int width, int height);

    // How many bytes of pictures let go of the converter keeps for the next frames.
    static constexpr qsizetype kSpareBytes = 32 * 1024 * 1024;

private:
    struct BufferPool;

    // A picture whose memory goes back to the pool when its last holder lets go of it: fresh memory for
    // every frame cost more than converting it, as the system clears every page of it first.
    QImage PooledPicture(int width, int height);

    // Made for the sizes and source format below; remade when they change.
    SwsContext* context_ = nullptr;
    int sourceWidth_ = 0, sourceHeight_ = 0, sourceFormat_ = -1;
    int width_ = 0, height_ = 0;
    // The colour set-up the context was given last.
    int colorSpace_ = -1;
    int srcFullRange_ = -1;
    // Shared with the pictures handed out, which may outlive the converter.
    std::shared_ptr<BufferPool> pool_;
};

} // namespace kinemo::media
