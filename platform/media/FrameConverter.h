#pragma once

// Turns decoded pictures (any FFmpeg pixel format) into 24-bit RGB images. FFMS2's own conversion always
// rounds accurately and interpolates chroma in full, which for a 720p frame costs more than decoding it;
// this one takes FFmpeg's direct YUV-to-RGB routines where they exist.

#include <QImage>
#include <cstdint>
#include <deque>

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
    TFrameConverter() = default;
    ~TFrameConverter();
    TFrameConverter(const TFrameConverter&) = delete;
    TFrameConverter& operator=(const TFrameConverter&) = delete;

    // The picture as RGB888 of `width` x `height` (scaled when its own size differs); null when the
    // format is unknown or memory runs out.
    QImage ToRgb(const DecodedPicture& picture, int width, int height);

private:
    // A picture of that size handed out before that nobody holds any more, or a new one. Fresh memory for
    // every frame cost more than converting it: the system clears every page of it first.
    QImage Recycled(int width, int height);

    // Made for the sizes and source format below; remade when they change.
    SwsContext* context_ = nullptr;
    int sourceWidth_ = 0, sourceHeight_ = 0, sourceFormat_ = -1;
    int width_ = 0, height_ = 0;
    // The colour set-up the context was given last.
    int colorSpace_ = -1;
    int srcFullRange_ = -1;
    // The pictures handed out last, oldest first.
    std::deque<QImage> handedOut_;
};

} // namespace kinemo::media
