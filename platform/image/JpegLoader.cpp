// JPEG through libjpeg-turbo. libjpeg reports fatal errors by calling
// error_exit, whose default ends the process; ours jumps back here instead.
#include "platform/image/ImageLoader.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

namespace kinemo::image {

namespace {

// A progressive file can carry thousands of tiny scans that each cost a pass
// over the whole picture; real encoders write a few dozen at most.
constexpr int kMaxJpegScans = 1000;
// libjpeg's own working memory (a progressive picture keeps all its
// coefficients); beyond this it fails instead of swapping the machine.
constexpr long kMaxJpegWorkingMemory = 1024L * 1024 * 1024;

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Everything the decode touches lives here, in the caller's frame, so a
// longjmp out of libjpeg leaves no C++ object half-destroyed.
struct JpegDecode
{
    std::FILE* file = nullptr;
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    QImage* image = nullptr;
    std::vector<JSAMPLE> cmykRow;
};

void FailJpeg(j_common_ptr cinfo, const char* why)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", why);
    std::longjmp(err->jump, 1);
}

void OnJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are silent, except running out of data: libjpeg would pad the rest
// of the picture with grey and call it a success.
void OnJpegMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        FailJpeg(cinfo, "The JPEG file is truncated");
}

void OnJpegProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        FailJpeg(cinfo, "The JPEG file has too many scans");
}

void CmykToRgb(const JSAMPLE* cmyk, uchar* rgb, JDIMENSION width, bool adobeInverted)
{
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = adobeInverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const int v = adobeInverted ? cmyk[c] : 255 - cmyk[c];
            rgb[c] = static_cast<uchar>(v * k / 255);
        }
    }
}

bool RunJpegDecode(JpegDecode& d)
{
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = OnJpegError;
    d.err.pub.emit_message = OnJpegMessage;
    if (setjmp(d.err.jump))
        return false;

    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = kMaxJpegWorkingMemory;
    d.progress.progress_monitor = OnJpegProgress;
    d.cinfo.progress = &d.progress;
    jpeg_stdio_src(&d.cinfo, d.file);
    jpeg_read_header(&d.cinfo, TRUE);

    if (!ImageSizeAcceptable(d.cinfo.image_width, d.cinfo.image_height)) {
        std::snprintf(d.err.message, sizeof d.err.message, "Picture too large: %u x %u pixels",
                      d.cinfo.image_width, d.cinfo.image_height);
        return false;
    }
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d.cinfo);

    const JDIMENSION width = d.cinfo.output_width;
    if (d.cinfo.output_components != (cmyk ? 4 : 3) || !ImageSizeAcceptable(width, d.cinfo.output_height)) {
        std::snprintf(d.err.message, sizeof d.err.message, "Unexpected JPEG output layout");
        return false;
    }
    *d.image =
        QImage(static_cast<int>(width), static_cast<int>(d.cinfo.output_height), QImage::Format_RGB888);
    if (d.image->isNull()) {
        std::snprintf(d.err.message, sizeof d.err.message, "Not enough memory for the picture");
        return false;
    }
    if (cmyk)
        d.cmykRow.resize(std::size_t(width) * 4);

    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        uchar* line = d.image->scanLine(static_cast<int>(d.cinfo.output_scanline));
        JSAMPROW row = cmyk ? d.cmykRow.data() : line;
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) {
            std::snprintf(d.err.message, sizeof d.err.message, "The JPEG file is truncated");
            return false;
        }
        if (cmyk)
            CmykToRgb(d.cmykRow.data(), line, width, d.cinfo.saw_Adobe_marker);
    }
    // The trailing markers are not read: the picture is complete, and a file
    // cut off after its last scan is still a good picture.
    return true;
}

} // namespace

ImageLoadResult LoadJpegFile(const QString& fileName)
{
    JpegDecode d;
    d.file = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    if (!d.file)
        return ImageLoadResult::Failure(QStringLiteral("Cannot open %1").arg(fileName));
    QImage image;
    d.image = &image;
    const bool ok = RunJpegDecode(d);
    if (d.created)
        jpeg_destroy_decompress(&d.cinfo);
    std::fclose(d.file);
    if (!ok)
        return ImageLoadResult::Failure(QString::fromLocal8Bit(d.err.message));
    return {image, QString()};
}

} // namespace kinemo::image
