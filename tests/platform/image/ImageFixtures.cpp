/*
 * Builds the pictures and files that the image tests load. One quadrant test picture is the source
 * for every file, and each writer saves it under a path that TempFilePath builds. Qt writes the
 * common formats. Targa and JPEG 2000 are built by hand or through OpenJPEG, since Qt does not
 * write them the needed way. Byte helpers patch headers so that a file claims another size, and
 * ColourDistance compares decoded pixels. Any writer or I/O failure throws std::runtime_error
 * instead of returning a partial path.
 */
#include "tests/platform/image/ImageFixtures.h"

#include "tests/common/HermeticEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <openjpeg.h>
#include <stdexcept>

namespace kinemo::test {

QImage MakeTestPicture(int width, int height, bool withAlpha)
{
    // Without alpha the picture is 24-bit RGB888; with alpha it is ARGB32, so callers get either
    // kind.
    QImage image(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four flat quadrants survive lossy compression well.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            QColor c = right ? (bottom ? QColor(20, 20, 230) : QColor(20, 220, 20))
                             : (bottom ? QColor(240, 240, 30) : QColor(230, 20, 20));
            // With alpha, the left half is translucent at 100 and the right half is opaque.
            if (withAlpha)
                c.setAlpha(right ? 255 : 100);
            image.setPixelColor(x, y, c);
        }
    return image;
}

QString TempFilePath(const QString& name)
{
    // Only the path is built; the file itself is written by the caller.
    return QDir(QString::fromStdString(MakeTempFolder("img"))).filePath(name);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read fixture");
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure, so a fixture is never left half written without an
    // exception.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture");
}

QString SaveWithQt(const QImage& image, const QString& name, const char* format, int quality)
{
    const QString path = TempFilePath(name);
    // A null format gives an empty format name, and QImageWriter then takes the format from the
    // file's extension.
    QImageWriter writer(path, format ? QByteArray(format) : QByteArray());
    // A negative quality leaves the writer's default untouched.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        throw std::runtime_error("Qt cannot write " + name.toStdString() + ": " +
                                 writer.errorString().toStdString());
    return path;
}

QString WriteTga(const QImage& source, const QString& name)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    // The 18-byte Targa header, all zeros except the fields set below; it carries no colour map
    // and no image ID.
    QByteArray tga(18, '\0');
    tga[2] = 2; // uncompressed true colour
    // Width and height are stored little-endian, low byte first. For example, width 64 gives bytes
    // 64 and 0.
    tga[12] = char(rgb.width() & 0xFF);
    tga[13] = char(rgb.width() >> 8);
    tga[14] = char(rgb.height() & 0xFF);
    tga[15] = char(rgb.height() >> 8);
    tga[16] = 24;
    // This flag sets the top-left origin, so rows are written from the first scan line down
    // without flipping.
    tga[17] = 0x20; // rows from the top
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar* p = rgb.constScanLine(y) + 3 * x;
            // Targa stores pixels as blue, green, red, so RGB888's bytes are written in reverse
            // order.
            tga.append(char(p[2])).append(char(p[1])).append(char(p[0]));
        }
    const QString path = TempFilePath(name);
    WriteAll(path, tga);
    return path;
}

QString WriteJpeg2000(const QImage& source, const QString& name, bool codestream, bool grey)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    // Grey output keeps one component, taken from the first byte of each RGB888 pixel; a grey
    // source has equal channels, so that byte is its grey level.
    const int numComps = grey ? 1 : 3;
    opj_image_cmptparm_t params[3] = {};
    // All three parameter slots are filled; opj_image_create reads only the first numComps of
    // them.
    for (auto& p : params) {
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(rgb.width());
        p.h = OPJ_UINT32(rgb.height());
        p.prec = 8;
        p.sgnd = 0;
    }
    // Each OpenJPEG object is held with its own destroy function, so every throw below still
    // releases what was created.
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
        opj_image_create(OPJ_UINT32(numComps), params, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB),
        opj_image_destroy);
    if (!image)
        throw std::runtime_error("opj_image_create failed");
    // The image area ends at width x height; OpenJPEG encodes this area.
    image->x1 = OPJ_UINT32(rgb.width());
    image->y1 = OPJ_UINT32(rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            for (int c = 0; c < numComps; ++c)
                image->comps[c].data[y * rgb.width() + x] = line[3 * x + c];
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0; // lossless
    parameters.cp_disto_alloc = 1;
    // Three resolution levels keep the wavelet decomposition small enough for the 64 x 48 test
    // pictures.
    parameters.numresolution = 3;

    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
        opj_create_compress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2), opj_destroy_codec);
    if (!codec || !opj_setup_encoder(codec.get(), &parameters, image.get()))
        throw std::runtime_error("opj encoder setup failed");
    const QString path = TempFilePath(name);
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
        opj_stream_create_default_file_stream(QFile::encodeName(path).constData(), OPJ_FALSE),
        opj_stream_destroy);
    // Compression runs strictly as start, encode, end on the same stream; the file is complete
    // only after opj_end_compress.
    if (!stream || !opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        throw std::runtime_error("opj encode failed");
    return path;
}

QString WriteJpeg2000Subsampled(const QImage& source, const QString& name)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    opj_image_cmptparm_t params[3] = {};
    for (int c = 0; c < 3; ++c) {
        // Luma keeps one sample per pixel. Both chroma planes take one sample per 2 x 2 block,
        // rounded up, so 64 x 48 gives 32 x 24 and a 65-wide picture gives 33.
        params[c].dx = params[c].dy = c == 0 ? 1 : 2;
        params[c].w = OPJ_UINT32(c == 0 ? w : (w + 1) / 2);
        params[c].h = OPJ_UINT32(c == 0 ? h : (h + 1) / 2);
        params[c].prec = 8;
    }
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(opj_image_create(3, params, OPJ_CLRSPC_SYCC),
                                                               opj_image_destroy);
    if (!image)
        throw std::runtime_error("opj_image_create failed");
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    // Rounds to the nearest integer and clamps to 0..255, so the conversions below never leave the
    // 8-bit range.
    auto clamp = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar* p = rgb.constScanLine(y) + 3 * x;
            const double r = p[0], g = p[1], b = p[2];
            // Luma uses the 0.299 / 0.587 / 0.114 weights. The red quadrant (230, 20, 20) gives
            // 68.77 + 11.74 + 2.28 = 82.79, stored as 83.
            image->comps[0].data[y * w + x] = clamp(0.299 * r + 0.587 * g + 0.114 * b);
            // Chroma is taken only at even x and y, from that one pixel without averaging, which
            // is exact here because the quadrants are flat.
            if (x % 2 == 0 && y % 2 == 0) {
                // The chroma index is the half-size position. For example, (x, y) = (6, 4) in a
                // 64-wide picture gives 2 * 32 + 3 = 67.
                const int i = (y / 2) * int(params[1].w) + x / 2;
                image->comps[1].data[i] = clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
                image->comps[2].data[i] = clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
            }
        }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    parameters.numresolution = 3;
    // With the component transform off, OpenJPEG stores the planes as given, and the sYCC colour
    // space set at creation tells a reader how to turn them back into RGB.
    parameters.tcp_mct = 0; // the planes are already luma and chroma
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_compress(OPJ_CODEC_J2K),
                                                               opj_destroy_codec);
    if (!codec || !opj_setup_encoder(codec.get(), &parameters, image.get()))
        throw std::runtime_error("opj encoder setup failed");
    const QString path = TempFilePath(name);
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
        opj_stream_create_default_file_stream(QFile::encodeName(path).constData(), OPJ_FALSE),
        opj_stream_destroy);
    if (!stream || !opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        throw std::runtime_error("opj encode failed");
    return path;
}

namespace {

// Computes the CRC-32 that PNG chunks carry, one bit at a time. It starts from all ones and
// inverts the result. The mask 0u - (crc & 1u) is all ones when the low bit is set, so the
// polynomial is XORed in only then, with no branch.
std::uint32_t Crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

QByteArray BigEndian32(std::uint32_t v)
{
    // Most significant byte first. For example, 64 gives bytes 00 00 00 40.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

QByteArray BigEndian16(std::uint16_t v)
{
    QByteArray b(2, '\0');
    b[0] = char(v >> 8);
    b[1] = char(v & 0xFF);
    return b;
}

void PatchPngChunk(QByteArray& png, const char* chunkType, int offset, const QByteArray& bytes)
{
    // Finds the first occurrence of the type name. Fewer than four bytes before it, or no match at
    // all (-1), leaves no room for the length field, so it throws.
    const int typeAt = png.indexOf(chunkType);
    if (typeAt < 4)
        throw std::runtime_error("chunk not found");
    const QByteArray lenBytes = png.mid(typeAt - 4, 4);
    // The chunk's data length, read big-endian from the four bytes before the type.
    const int length = (uchar(lenBytes[0]) << 24) | (uchar(lenBytes[1]) << 16) | (uchar(lenBytes[2]) << 8) |
                       uchar(lenBytes[3]);
    // The caller must keep offset + bytes.size() within the chunk's data, since the CRC is written
    // right after that data.
    png.replace(typeAt + 4 + offset, bytes.size(), bytes);
    // The CRC covers the four type bytes and the data, but not the length field.
    const std::uint32_t crc = Crc32(png.mid(typeAt, 4 + length));
    png.replace(typeAt + 4 + length, 4, BigEndian32(crc));
}

int ColourDistance(QRgb a, QRgb b)
{
    // The largest single-channel difference, ignoring alpha. For example, (230, 20, 20) against
    // (225, 28, 20) gives 8.
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace kinemo::test
