// PNG through libpng. Errors arrive through png_error, which must not
// return: ours records the text and jumps back to the decode's start.
#include "platform/image/ImageLoader.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

namespace kinemo::image {

namespace {

// The decode state lives in the caller's frame, outside the function that calls setjmp, so nothing
// is left to unwind when libpng jumps back. message stays empty unless a failure text was written.
struct PngDecode
{
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    QImage* image = nullptr;
    std::vector<png_bytep> rows;
    bool alpha = false;
    char message[256] = {};
};

// This is libpng's error handler. It records the text with a PNG prefix and jumps back to
// RunPngDecode's setjmp, which then returns false.
void OnPngError(png_structp png, png_const_charp text)
{
    auto* d = static_cast<PngDecode*>(png_get_error_ptr(png));
    std::snprintf(d->message, sizeof d->message, "PNG: %s", text ? text : "error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool RunPngDecode(PngDecode& d)
{
    // Every later libpng error returns here, so any step below can end the decode.
    if (setjmp(png_jmpbuf(d.png)))
        return false;

    png_init_io(d.png, d.file);
    // libpng itself refuses wider or taller pictures while it reads the header.
    png_set_user_limits(d.png, static_cast<png_uint_32>(kMaxImageSide),
                        static_cast<png_uint_32>(kMaxImageSide));
    png_read_info(d.png, d.info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (!ImageSizeAcceptable(width, height)) {
        std::snprintf(d.message, sizeof d.message, "Picture too large: %u x %u pixels", width, height);
        return false;
    }

    // This is taken before the transforms, because a tRNS chunk means png_set_expand will add an
    // alpha channel.
    d.alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(d.png, d.info, PNG_INFO_tRNS);
    png_set_expand(d.png); // palette to RGB, small grey depths to 8 bits, tRNS to alpha
    // 16-bit channels are scaled to 8 bits and grey becomes RGB, so each picture ends with 3 or 4
    // byte-sized channels.
    png_set_scale_16(d.png);
    png_set_gray_to_rgb(d.png);
    png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);

    const int channels = d.alpha ? 4 : 3;
    // The layout is checked so that png_read_image, which writes straight into the QImage rows,
    // cannot overrun them.
    if (png_get_channels(d.png, d.info) != channels ||
        png_get_rowbytes(d.png, d.info) != png_size_t(width) * channels) {
        std::snprintf(d.message, sizeof d.message, "Unexpected PNG row layout");
        return false;
    }
    *d.image = QImage(static_cast<int>(width), static_cast<int>(height),
                      d.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (d.image->isNull()) {
        std::snprintf(d.message, sizeof d.message, "Not enough memory for the picture");
        return false;
    }
    d.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        d.rows[y] = d.image->scanLine(static_cast<int>(y));
    png_read_image(d.png, d.rows.data());
    return true;
}

} // namespace

ImageLoadResult LoadPngFile(const QString& fileName)
{
    PngDecode d;
    d.file = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    if (!d.file)
        return ImageLoadResult::Failure(QStringLiteral("Cannot open %1").arg(fileName));
    QImage image;
    d.image = &image;
    // &d is the error pointer that OnPngError gets back.
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, OnPngError, OnPngWarning);
    if (d.png)
        d.info = png_create_info_struct(d.png);
    const bool ok = d.png && d.info && RunPngDecode(d);
    if (d.png)
        png_destroy_read_struct(&d.png, d.info ? &d.info : nullptr, nullptr);
    std::fclose(d.file);
    // An empty message means a libpng struct could not be created.
    if (!ok)
        return ImageLoadResult::Failure(d.message[0] ? QString::fromLocal8Bit(d.message)
                                                     : QStringLiteral("PNG: out of memory"));
    // RGBA8888 matches libpng's byte order; the result is then converted to Qt's ARGB32.
    if (d.alpha)
        image.convertTo(QImage::Format_ARGB32);
    if (image.isNull())
        return ImageLoadResult::Failure(QStringLiteral("Not enough memory for the picture"));
    return {image, QString()};
}

} // namespace kinemo::image
