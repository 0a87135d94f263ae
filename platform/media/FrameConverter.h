#pragma once

// Turns decoded pictures (any FFmpeg pixel format) into RGB images, and keeps them for later. FFMS2's own
// conversion always rounds accurately and interpolates chroma in full, which for a 720p frame costs more than
// decoding it; this one takes FFmpeg's direct YUV-to-RGB routines where they exist.

#include "platform/media/Picture.h"

#include <QImage>
#include <cstdint>
#include <memory>

struct SwsContext;

namespace kinemo::media {

class TFrameConverter
{
public:
    // Keeps at most `spareBytes` of images, and as many of kept pictures, let go of for the next frames.
    explicit TFrameConverter(qsizetype spareBytes = kSpareBytes);
    ~TFrameConverter();
    TFrameConverter(const TFrameConverter&) = delete;
    TFrameConverter& operator=(const TFrameConverter&) = delete;

    // The picture as RGB888 of `width` x `height` (scaled when its own size differs); null when the
    // format is unknown or memory runs out.
    QImage ToRgb(const DecodedPicture& picture, int width, int height);
    // A kept picture as an image of its own size in `format`, Format_RGB888 or Format_RGB32; null when
    // memory runs out.
    QImage ToImage(const TPicture& picture, QImage::Format format);
    // The picture to keep for later at `width` x `height`: 4:2:0 planes of that size copied as they are,
    // anything else converted (and scaled) to RGB; null when the format is unknown or memory runs out.
    TPicture Keep(const DecodedPicture& picture, int width, int height);

    static constexpr qsizetype kSpareBytes = 32 * 1024 * 1024;

private:
    // Converts (and scales) into the planes given; false for an unknown format.
    bool Convert(const DecodedPicture& picture, int width, int height, int format, uint8_t* const planes[4],
                 const int strides[4]);
    // An image whose memory goes back to the pool when its last holder lets go of it.
    QImage PooledImage(int width, int height, QImage::Format format);

    // Made for the sizes and formats below; remade when they change.
    SwsContext* context_ = nullptr;
    int sourceWidth_ = 0, sourceHeight_ = 0, sourceFormat_ = -1;
    int width_ = 0, height_ = 0, format_ = -1;
    // The colour set-up the context was given last.
    int colorSpace_ = -1;
    int srcFullRange_ = -1;
    // Shared with the images and pictures handed out, which may outlive the converter.
    std::shared_ptr<TBufferPool> imagePool_, picturePool_;
};

} // namespace kinemo::media
