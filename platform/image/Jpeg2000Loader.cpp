// JPEG 2000 through OpenJPEG. Every call's result is checked; the image size
// from the header is vetted before the decoder allocates the tiles.
#include "platform/image/ImageLoader.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <openjpeg.h>

namespace kinemo::image {

namespace {

// These deleters let unique_ptr release the OpenJPEG stream, codec and image on every return path
// of the loader. Declared in that order there, they are released image first, then codec, then
// stream.
struct StreamDeleter
{
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct CodecDeleter
{
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct ImageDeleter
{
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// This is the error callback. client is the loader's error string, and only the first message is
// kept, trimmed; later ones are dropped.
void OnOpjError(const char* text, void* client)
{
    auto* error = static_cast<QString*>(client);
    if (error->isEmpty() && text)
        *error = QString::fromLocal8Bit(text).trimmed();
}

void OnOpjQuiet(const char*, void*) {}

// Chooses the decoder by comparing the file's first bytes with the two fixed signatures below. The
// kind taken from the name decides only when the file cannot be read or neither signature matches,
// so a misnamed file still gets the codec its content needs.
OPJ_CODEC_FORMAT CodecFor(const QString& fileName, ImageFileKind kind)
{
    static const unsigned char jp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    static const unsigned char j2kSignature[] = {0xFF, 0x4F, 0xFF, 0x51};
    QFile file(fileName);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly))
        head = file.read(sizeof jp2Signature);
    if (head.size() >= int(sizeof jp2Signature) &&
        std::memcmp(head.constData(), jp2Signature, sizeof jp2Signature) == 0)
        return OPJ_CODEC_JP2;
    if (head.size() >= int(sizeof j2kSignature) &&
        std::memcmp(head.constData(), j2kSignature, sizeof j2kSignature) == 0)
        return OPJ_CODEC_J2K;
    return kind == ImageFileKind::J2kStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2;
}

// One component's sample as 8 bits, whatever its precision and sign.
inline int Sample8(const opj_image_comp_t& c, OPJ_UINT32 index)
{
    // The value is widened to 64 bits so that the shifts and the multiply below stay in range for
    // every precision CheckComponents lets through, which is 1 to 31.
    std::int64_t v = c.data[index];
    // Signed samples are moved up by half their range: at 8 bits, -128 becomes 0 and 127 becomes
    // 255.
    if (c.sgnd)
        v += std::int64_t(1) << (c.prec - 1);
    // Deeper samples keep their top 8 bits, so a 12-bit 4095 >> 4 gives 255. Shallower ones are
    // stretched to full range: a 1-bit 1 gives 1 * 255 / 1 = 255, and a 4-bit 8 gives 8 * 255 / 15
    // = 136.
    if (c.prec > 8)
        v >>= (c.prec - 8);
    else if (c.prec < 8)
        v = v * 255 / ((std::int64_t(1) << c.prec) - 1);
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, 255));
}

// Rounds to the nearest integer and then limits the result to 0..255, for colour-converted values
// that can fall outside that range.
inline uchar Clamp8(double v)
{
    return static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L));
}

// Returns an empty string when every component is usable, and otherwise the reason. It is called
// after the header with decoded false, before any sample data exists, and again after decoding
// with decoded true, when the data is required.
QString CheckComponents(const opj_image_t& image, bool decoded)
{
    if (image.numcomps < 1 || image.numcomps > 4 || !image.comps)
        return QStringLiteral("JPEG 2000: unsupported number of components (%1)").arg(image.numcomps);
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        // Zero sizes, zero subsampling steps and precisions outside 1..31 are refused here.
        // Sample8's shifts depend on that precision range.
        if (c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31 || c.dx == 0 || c.dy == 0)
            return QStringLiteral("JPEG 2000: malformed component");
        // Each component is held to the size limit on its own, because its size comes from the
        // header separately from the grid's size.
        if (!ImageSizeAcceptable(c.w, c.h))
            return QStringLiteral("Picture too large");
        if (decoded && !c.data)
            return QStringLiteral("JPEG 2000: component without data");
    }
    return QString();
}

// Builds the picture at the reference-grid size. One or two components give grey, with the second
// as alpha; three or four give colour, with the fourth as alpha.
QImage ToQImage(const opj_image_t& image, int width, int height)
{
    const OPJ_UINT32 n = image.numcomps;
    const bool alpha = n == 2 || n == 4;
    const bool colour = n >= 3;
    const bool subsampled = colour && (image.comps[1].dx > 1 || image.comps[1].dy > 1 ||
                                       image.comps[2].dx > 1 || image.comps[2].dy > 1);
    // Components are treated as YCbCr when the colour space says so, or when it is unspecified and
    // the second or third component is subsampled.
    const bool ycc = colour && (image.color_space == OPJ_CLRSPC_SYCC ||
                                (image.color_space == OPJ_CLRSPC_UNSPECIFIED && subsampled));

    QImage out(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (out.isNull())
        return out;

    // Subsampled components are stretched over the full grid by proportion.
    auto index = [&](const opj_image_comp_t& c, int x, int y) {
        // Maps a grid pixel to a component pixel by proportion, clamped to the last column and
        // row. With width 100 and a component 50 wide, x = 99 gives 99 * 50 / 100 = 49.
        const OPJ_UINT32 cx = std::min<OPJ_UINT32>(c.w - 1, OPJ_UINT32(std::uint64_t(x) * c.w / width));
        const OPJ_UINT32 cy = std::min<OPJ_UINT32>(c.h - 1, OPJ_UINT32(std::uint64_t(y) * c.h / height));
        return cy * c.w + cx;
    };

    for (int y = 0; y < height; ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int r, g, b, a = 255;
            if (colour) {
                r = Sample8(image.comps[0], index(image.comps[0], x, y));
                g = Sample8(image.comps[1], index(image.comps[1], x, y));
                b = Sample8(image.comps[2], index(image.comps[2], x, y));
                if (ycc) {
                    // Chroma is centred on 128, so Y = 100 with Cb = Cr = 128 gives grey 100, 100,
                    // 100.
                    const double Y = r, cb = g - 128.0, cr = b - 128.0;
                    r = Clamp8(Y + 1.402 * cr);
                    g = Clamp8(Y - 0.344136 * cb - 0.714136 * cr);
                    b = Clamp8(Y + 1.772 * cb);
                }
                if (n == 4)
                    a = Sample8(image.comps[3], index(image.comps[3], x, y));
            } else {
                r = g = b = Sample8(image.comps[0], index(image.comps[0], x, y));
                if (n == 2)
                    a = Sample8(image.comps[1], index(image.comps[1], x, y));
            }
            if (alpha)
                reinterpret_cast<QRgb*>(line)[x] = qRgba(r, g, b, a);
            else {
                line[3 * x] = uchar(r);
                line[3 * x + 1] = uchar(g);
                line[3 * x + 2] = uchar(b);
            }
        }
    }
    return out;
}

} // namespace

// Opens the file as an OpenJPEG stream and decodes it into a QImage. Each step that fails returns
// a failure, carrying OpenJPEG's first error message when one was reported.
ImageLoadResult LoadJpeg2000File(const QString& fileName, ImageFileKind kind)
{
    const QByteArray path = QFile::encodeName(fileName);
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create_default_file_stream(path.constData(), OPJ_TRUE));
    if (!stream)
        return ImageLoadResult::Failure(QStringLiteral("Cannot open %1").arg(fileName));
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(CodecFor(fileName, kind)));
    if (!codec)
        return ImageLoadResult::Failure(QStringLiteral("JPEG 2000: no decoder"));

    QString error;
    // The handlers are installed before setup and decoding, so that their errors land in error,
    // which the failure lambda prefers over its fixed text.
    opj_set_error_handler(codec.get(), OnOpjError, &error);
    opj_set_warning_handler(codec.get(), OnOpjQuiet, nullptr);
    opj_set_info_handler(codec.get(), OnOpjQuiet, nullptr);
    auto failure = [&error](const char* what) {
        return ImageLoadResult::Failure(error.isEmpty() ? QString::fromLatin1(what)
                                                        : QStringLiteral("JPEG 2000: ") + error);
    };

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return failure("JPEG 2000: decoder setup failed");
    // Without strict mode a cut-off codestream decodes "successfully" with
    // the missing tiles left empty.
    if (!opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE))
        return failure("JPEG 2000: decoder setup failed");

    opj_image_t* rawImage = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &rawImage);
    // The image is owned at once, so a header image is destroyed even when opj_read_header reports
    // failure.
    std::unique_ptr<opj_image_t, ImageDeleter> image(rawImage);
    if (!headerRead || !image)
        return failure("JPEG 2000: unreadable header");

    // The coordinates are unsigned. An x1 at or below x0 is refused first, and the sizes are
    // differenced in 64 bits, so no size can wrap to a huge value.
    if (image->x1 <= image->x0 || image->y1 <= image->y0 ||
        !ImageSizeAcceptable(std::int64_t(image->x1) - image->x0, std::int64_t(image->y1) - image->y0))
        return ImageLoadResult::Failure(QStringLiteral("Picture too large: %1 x %2 pixels")
                                            .arg(std::int64_t(image->x1) - image->x0)
                                            .arg(std::int64_t(image->y1) - image->y0));
    QString bad = CheckComponents(*image, false);
    if (!bad.isEmpty())
        return ImageLoadResult::Failure(bad);

    if (!opj_decode(codec.get(), stream.get(), image.get()))
        return failure("JPEG 2000: damaged picture data");
    // A failure here fails the load even though the samples are already decoded.
    if (!opj_end_decompress(codec.get(), stream.get()))
        return failure("JPEG 2000: damaged end of file");
    bad = CheckComponents(*image, true);
    if (!bad.isEmpty())
        return ImageLoadResult::Failure(bad);

    QImage out = ToQImage(*image, int(image->x1 - image->x0), int(image->y1 - image->y0));
    if (out.isNull())
        return ImageLoadResult::Failure(QStringLiteral("Not enough memory for the picture"));
    return {out, QString()};
}

} // namespace kinemo::image
