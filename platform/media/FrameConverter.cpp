/*
 * Turns decoded FFmpeg pictures into RGB QImages or into TPictures to keep. ToRgb, ToImage and the
 * RGB path of Keep take memory from a pool and pass it to Convert. Convert reuses one swscale
 * context until the source or target size or format changes. It resets the colour matrix and range
 * only when the picture's own values differ from the last ones applied. The images and pictures
 * draw on two pools that they share, so they may outlive the converter.
 */
#include "platform/media/FrameConverter.h"

#include <new>

extern "C" {
#include <libavutil/imgutils.h>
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
    // When the picture names no matrix, its size decides. For 1280x720, the width is over 1024, so
    // BT.709 is used. For 720x576, the height is under 600, so BT.470BG is used. For 1024x600, the
    // height reaches 600, so BT.709 is used.
    return picture.width > 1024 || picture.height >= 600 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
}

bool IsFullRange(const DecodedPicture& picture)
{
    if (picture.colorRange == AVCOL_RANGE_JPEG)
        return true;
    if (picture.colorRange == AVCOL_RANGE_MPEG)
        return false;
    // The range is unspecified here. The YUVJ formats mark full range by their format alone.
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

TFrameConverter::TFrameConverter(qsizetype spareBytes)
    : imagePool_(TBufferPool::Make(spareBytes)), picturePool_(TBufferPool::Make(spareBytes))
{
}

TFrameConverter::~TFrameConverter()
{
    sws_freeContext(context_);
}

QImage TFrameConverter::PooledImage(int width, int height, QImage::Format format)
{
    // QImage's own layout, so that the image is like any other: rows padded to 4 bytes.
    const int depth = format == QImage::Format_RGB888 ? 3 : 4;
    // Rows round up to a multiple of 4 bytes. For example, 641 pixels of RGB888 take 1923 bytes,
    // and 1923 + 3 masked down to a multiple of 4 gives 1924.
    const qsizetype bytesPerLine = (qsizetype(width) * depth + 3) & ~qsizetype(3);
    std::shared_ptr<uint8_t> buffer = imagePool_->Take(bytesPerLine * height);
    if (!buffer)
        return {};
    uint8_t* bits = buffer.get();
    // QImage's cleanup function deletes this heap holder, so the pooled buffer lives as long as
    // the image's data. If the allocation fails, `buffer` is not moved and is let go of here, and
    // the caller gets a null image.
    auto* holder = new (std::nothrow) std::shared_ptr<uint8_t>(std::move(buffer));
    if (!holder)
        return {};
    return QImage(
        bits, width, height, bytesPerLine, format,
        [](void* info) { delete static_cast<std::shared_ptr<uint8_t>*>(info); }, holder);
}

bool TFrameConverter::Convert(const DecodedPicture& picture, int width, int height, int format,
                              uint8_t* const planes[4], const int strides[4])
{
    // Bad input is rejected before the cached context is touched, so one bad picture does not cost
    // the next one a rebuild.
    if (!picture.planes || !picture.strides || picture.width <= 0 || picture.height <= 0 || width <= 0 ||
        height <= 0 || !av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.pixelFormat)))
        return false;
    if (!context_ || picture.width != sourceWidth_ || picture.height != sourceHeight_ ||
        picture.pixelFormat != sourceFormat_ || width != width_ || height != height_ || format != format_) {
        sws_freeContext(context_);
        // No accurate rounding and no full chroma interpolation: with either, swscale leaves its direct
        // YUV-to-RGB routines for a generic path about ten times as slow, for differences of a level or so.
        context_ = sws_getContext(
            picture.width, picture.height, static_cast<AVPixelFormat>(picture.pixelFormat), width, height,
            static_cast<AVPixelFormat>(format), SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!context_)
            return false;
        sourceWidth_ = picture.width;
        sourceHeight_ = picture.height;
        sourceFormat_ = picture.pixelFormat;
        width_ = width;
        height_ = height;
        format_ = format;
        // -1 never equals a matrix or a range flag of 0 or 1, so the new context always gets its
        // colour details set below.
        colorSpace_ = srcFullRange_ = -1;
    }
    const int matrix = MatrixOf(picture);
    const int fullRange = IsFullRange(picture) ? 1 : 0;
    // The matrix and range can change from frame to frame without any change in size or format, so
    // they are checked on every call.
    if (matrix != colorSpace_ || fullRange != srcFullRange_) {
        const int* coefficients = sws_getCoefficients(matrix);
        // Brightness 0, contrast and saturation 1.0 (16.16 fixed point).
        sws_setColorspaceDetails(context_, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
        colorSpace_ = matrix;
        srcFullRange_ = fullRange;
    }
    // sws_scale returns the height of the output it wrote. Anything short of `height` counts as
    // failure.
    return sws_scale(context_, picture.planes, picture.strides, 0, picture.height, planes, strides) == height;
}

QImage TFrameConverter::ToRgb(const DecodedPicture& picture, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image = PooledImage(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    // The packed RGB targets use only the first plane and stride.
    uint8_t* const planes[] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[] = {int(image.bytesPerLine()), 0, 0, 0};
    return Convert(picture, width, height, AV_PIX_FMT_RGB24, planes, strides) ? image : QImage();
}

QImage TFrameConverter::ToImage(const TPicture& picture, QImage::Format format)
{
    if (picture.IsNull() || (format != QImage::Format_RGB888 && format != QImage::Format_RGB32))
        return {};
    QImage image = PooledImage(picture.Width(), picture.Height(), format);
    if (image.isNull())
        return {};
    uint8_t* const planes[] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[] = {int(image.bytesPerLine()), 0, 0, 0};
    // Format_RGB32 is 0xffRRGGBB in the machine's word order, as AV_PIX_FMT_RGB32 is.
    const int target = format == QImage::Format_RGB888 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_RGB32;
    // The target size equals the picture's own size, so this conversion changes only the format.
    return Convert(picture.Decoded(), picture.Width(), picture.Height(), target, planes, strides) ? image
                                                                                                  : QImage();
}

TPicture TFrameConverter::Keep(const DecodedPicture& picture, int width, int height)
{
    if (!picture.planes || !picture.strides || picture.width <= 0 || picture.height <= 0)
        return {};
    // The 4:2:0 path applies only when no scaling is needed. It copies the planes and leaves the
    // colour conversion for ToImage later.
    if (TPictureLayout::IsPlanar420(picture.pixelFormat) && picture.width == width &&
        picture.height == height) {
        TPicture kept =
            TPicture::Make(TPictureLayout::Planar420(picture.width, picture.height, picture.pixelFormat,
                                                     picture.colorSpace, picture.colorRange),
                           picturePool_.get());
        if (kept.IsNull())
            return {};
        const TPictureLayout& layout = kept.Layout();
        for (int i = 0; i < layout.planes; ++i) {
            // Chroma planes are half size, rounded up. For example, a width of 1919 gives (1919 +
            // 1) / 2 = 960 chroma samples.
            const int width = i == 0 ? picture.width : (picture.width + 1) / 2;
            const int height = i == 0 ? picture.height : (picture.height + 1) / 2;
            av_image_copy_plane(kept.Plane(i), layout.strides[i], picture.planes[i], picture.strides[i],
                                width, height);
        }
        return kept;
    }
    // Any other format, or any size change, is converted to RGB24 at the requested size into the
    // kept picture's own strides.
    TPicture kept = TPicture::Make(TPictureLayout::Rgb24(width, height), picturePool_.get());
    if (kept.IsNull())
        return {};
    uint8_t* const planes[] = {kept.Plane(0), nullptr, nullptr, nullptr};
    return Convert(picture, width, height, AV_PIX_FMT_RGB24, planes, kept.Layout().strides) ? kept
                                                                                            : TPicture();
}

} // namespace kinemo::media
