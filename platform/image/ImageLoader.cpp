/*
 * Picks a reader from the lowercased file extension through tables built on first use, then hands
 * the file to a codec function, the installed movie loader or Qt's QImageReader; unlisted
 * extensions go to Qt. On the Qt and movie paths the size is checked against ImageSizeAcceptable,
 * and the picture is converted to Format_RGB888, or Format_ARGB32 when some pixel is not opaque.
 * The movie loader lives in one function-local slot that SetMovieFrameLoader overwrites.
 */
#include "platform/image/ImageLoader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

namespace kinemo::image {

namespace {

MovieFrameLoader& MovieLoaderSlot()
{
    // Starts as LoadMovieFirstFrame; returning a reference lets SetMovieFrameLoader overwrite it,
    // with an empty function as well.
    static MovieFrameLoader loader = LoadMovieFirstFrame;
    return loader;
}

const QHash<QString, ImageFileKind>& KindsByExtension()
{
    // Built once, on the first call.
    static const QHash<QString, ImageFileKind> kinds = [] {
        QHash<QString, ImageFileKind> k;
        for (const char* e : {"jpg", "jpeg", "jpe"})
            k.insert(QString::fromLatin1(e), ImageFileKind::Jpeg);
        k.insert(QStringLiteral("png"), ImageFileKind::Png);
        k.insert(QStringLiteral("jp2"), ImageFileKind::Jpeg2000);
        for (const char* e : {"j2k", "jpc", "j2c"})
            k.insert(QString::fromLatin1(e), ImageFileKind::J2kStream);
        for (const char* e : {"avi", "mpg", "mpeg", "wmv"})
            k.insert(QString::fromLatin1(e), ImageFileKind::Movie);
        for (const char* e : {"pcx", "dcx", "wmf", "emf", "crw", "cr2", "nef", "raw", "pef", "raf", "x3f",
                              "bay", "orf", "srf", "mrw", "dcr"})
            k.insert(QString::fromLatin1(e), ImageFileKind::Unreadable);
        return k;
    }();
    return kinds;
}

// Qt's reader for an extension where the extension alone does not name it
// (the Targa and bitmap aliases); empty lets Qt decide from the content.
QByteArray QtFormatForExtension(const QString& extension)
{
    static const QHash<QString, QByteArray> formats = [] {
        QHash<QString, QByteArray> f;
        for (const char* e : {"tif", "tiff"})
            f.insert(QString::fromLatin1(e), "tiff");
        for (const char* e : {"bmp", "dib", "rle"})
            f.insert(QString::fromLatin1(e), "bmp");
        for (const char* e : {"tga", "targa", "vda", "icb", "vst", "pix"})
            f.insert(QString::fromLatin1(e), "tga");
        // Formats whose extension is also Qt's format name map to themselves.
        for (const char* e : {"gif", "ico", "cur", "ppm", "pgm", "pbm", "wbmp"})
            f.insert(QString::fromLatin1(e), QByteArray(e));
        return f;
    }();
    // value() gives an empty QByteArray for unlisted extensions, and QImageReader then detects the
    // format from the content.
    return formats.value(extension);
}

QString Extension(const QString& fileName)
{
    // suffix() is the text after the last dot, so "Cover.JPG" gives "jpg".
    return QFileInfo(fileName).suffix().toLower();
}

} // namespace

bool ImageSizeAcceptable(std::int64_t width, std::int64_t height)
{
    // Both sides are checked before multiplying, so the products fit in 64 bits. 8000 x 8000
    // passes at 256,000,000 bytes; 10000 x 10000 is within the pixel limit, but its 400,000,000
    // bytes exceed 268,435,456.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels && width * height * 4 <= kMaxImageBytes;
}

ImageFileKind ImageFileKindFromName(const QString& fileName)
{
    return KindsByExtension().value(Extension(fileName), ImageFileKind::QtReader);
}

void SetMovieFrameLoader(MovieFrameLoader loader)
{
    MovieLoaderSlot() = std::move(loader);
}

bool HasMovieFrameLoader()
{
    return static_cast<bool>(MovieLoaderSlot());
}

namespace {

// Some readers give every picture an alpha channel; only real transparency
// keeps it.
bool HasTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    // Converting first lets one loop read the alpha of any source format.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

ImageLoadResult ReadWithQt(QImageReader& reader)
{
    // The header size, when the reader knows it without decoding; an invalid size skips this
    // check, and the check after reading catches the picture instead.
    const QSize announced = reader.size();
    if (announced.isValid() && !ImageSizeAcceptable(announced.width(), announced.height()))
        return ImageLoadResult::Failure(QStringLiteral("Picture too large: %1 x %2 pixels")
                                            .arg(announced.width())
                                            .arg(announced.height()));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return ImageLoadResult::Failure(reader.errorString());
    if (!ImageSizeAcceptable(image.width(), image.height()))
        return ImageLoadResult::Failure(QStringLiteral("Picture too large"));
    // convertTo works in place; a null image afterwards means the conversion could not allocate.
    image.convertTo(HasTransparency(image) ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (image.isNull())
        return ImageLoadResult::Failure(QStringLiteral("Not enough memory for the picture"));
    return {image, QString()};
}

// Qt's Targa reader accepts only files with the version 2 footer; most
// Targa files are version 1, which is the same data without it.
ImageLoadResult ReadTargaWithoutFooter(const QString& fileName)
{
    QFile file(fileName);
    // The 18-byte header, an ID field of up to 255 bytes, a colour map of 256 four-byte entries,
    // the largest accepted pixel data and 4096 bytes of slack; larger files are refused before
    // readAll.
    constexpr qint64 kLargestTarga = 18 + 255 + 256 * 4 + kMaxImagePixels * 4 + 4096;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestTarga)
        return ImageLoadResult::Failure(QStringLiteral("Cannot read %1").arg(fileName));
    QByteArray bytes = file.readAll();
    // Appends the 26-byte version 2 footer: zero extension and developer offsets, then the
    // signature with its dot and terminating zero.
    bytes.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.", 17).append('\0');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tga");
    return ReadWithQt(reader);
}

} // namespace

ImageLoadResult LoadWithQtReader(const QString& fileName)
{
    const QByteArray format = QtFormatForExtension(Extension(fileName));
    QImageReader reader(fileName, format);
    // Only Targa files the reader rejects are retried with a footer; a broken file then fails in
    // ReadWithQt with Qt's error.
    if (format == "tga" && !reader.canRead())
        return ReadTargaWithoutFooter(fileName);
    return ReadWithQt(reader);
}

ImageLoadResult LoadImageFile(const QString& fileName)
{
    // isFile() is false for missing paths and directories alike.
    if (!QFileInfo(fileName).isFile())
        return ImageLoadResult::Failure(QStringLiteral("File not found: %1").arg(fileName));

    switch (ImageFileKindFromName(fileName)) {
    case ImageFileKind::Jpeg:
        return LoadJpegFile(fileName);
    case ImageFileKind::Png:
        return LoadPngFile(fileName);
    case ImageFileKind::Jpeg2000:
    case ImageFileKind::J2kStream:
        // Both kinds share one reader, and the kind from the extension is passed along.
        return LoadJpeg2000File(fileName, ImageFileKindFromName(fileName));
    case ImageFileKind::Movie: {
        // A copy, so a loader that replaces itself while running stays alive.
        const MovieFrameLoader loader = MovieLoaderSlot();
        if (!loader)
            return ImageLoadResult::Failure(QStringLiteral("No movie reader for %1").arg(fileName));
        ImageLoadResult result = loader(fileName);
        // A loader that fails without a reason still yields a message.
        if (!result.ok())
            return result.error.isEmpty() ? ImageLoadResult::Failure(QStringLiteral("No frame in movie"))
                                          : result;
        // The loader's frame gets the same size limit as the other readers.
        if (!ImageSizeAcceptable(result.image.width(), result.image.height()))
            return ImageLoadResult::Failure(QStringLiteral("Picture too large"));
        // Frames already in either accepted format are returned unchanged.
        if (result.image.format() != QImage::Format_RGB888 && result.image.format() != QImage::Format_ARGB32)
            result.image.convertTo(HasTransparency(result.image) ? QImage::Format_ARGB32
                                                                 : QImage::Format_RGB888);
        return result;
    }
    case ImageFileKind::Unreadable:
        return ImageLoadResult::Failure(
            QStringLiteral("Pictures of type .%1 cannot be read").arg(Extension(fileName)));
    case ImageFileKind::QtReader:
        break;
    }
    return LoadWithQtReader(fileName);
}

} // namespace kinemo::image
