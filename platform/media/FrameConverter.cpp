#include "platform/media/FrameConverter.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace kinemo::media {

namespace {

// Pictures handed out that the converter keeps for writing the next frames into, once their holders let
// go of them: one for the caller, one in the player's cache, one or two on their way to the frame store.
constexpr size_t kRecycledPictures = 4;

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
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.pixelFormat));
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

} // namespace

TFrameConverter::~TFrameConverter()
{
    sws_freeContext(context_);
}

QImage TFrameConverter::Recycled(int width, int height)
{
    for (auto it = handedOut_.begin(); it != handedOut_.end(); ++it) {
        if (it->isDetached() && it->width() == width && it->height() == height) {
            QImage picture = std::move(*it);
            handedOut_.erase(it);
            return picture;
        }
    }
    return QImage(width, height, QImage::Format_RGB888);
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
        context_ = sws_getContext(picture.width, picture.height, static_cast<AVPixelFormat>(picture.pixelFormat),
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
    QImage image = Recycled(width, height);
    if (image.isNull())
        return {};
    uint8_t* const destination[] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStrides[] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(context_, picture.planes, picture.strides, 0, picture.height, destination, destinationStrides) !=
        height)
        return {};
    handedOut_.push_back(image);
    if (handedOut_.size() > kRecycledPictures)
        handedOut_.pop_front();
    return image;
}

} // namespace kinemo::media
