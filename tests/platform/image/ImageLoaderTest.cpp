/*
 * Checks LoadImageFile across every reader it picks by file extension. The readers cover Qt
 * formats, JPEG, PNG, JPEG 2000 files and codestreams, Targa under other names, and movies through
 * a replaceable first-frame loader. Each source file is produced by the ImageFixtures writers. The
 * checks cover pixels kept within a per-format tolerance, the kind chosen from the extension,
 * clean failures on missing, misnamed, truncated or randomly damaged files, and refusal of headers
 * claiming pictures beyond the size or memory limits. ExpectConsistent states the result rules
 * that every load must keep, successful or not.
 */
#include "platform/image/ImageLoader.h"

#include "tests/platform/image/ImageFixtures.h"
#include "tests/platform/media/TestMovie.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace kinemo::image;
using namespace kinemo::test;

namespace {

// The test picture's size; every written fixture and every expected pixel check is based on these
// values.
constexpr int kW = 64;
constexpr int kH = 48;

// A 2 x 2 red GIF; Qt reads GIF but cannot write it.
const QByteArray kTinyGif = QByteArray::fromHex(
    "47494638396102000200f00000ff000000000021f90400000000002c00000000020002000002028451003b");

void ExpectConsistent(const ImageLoadResult& r)
{
    // A result is successful exactly when its error text is empty.
    EXPECT_EQ(r.ok(), r.error.isEmpty()) << r.error.toStdString();
    if (r.ok()) {
        // A successful load yields only RGB888 or ARGB32, at a size that ImageSizeAcceptable
        // allows.
        EXPECT_TRUE(r.image.format() == QImage::Format_RGB888 || r.image.format() == QImage::Format_ARGB32);
        EXPECT_TRUE(ImageSizeAcceptable(r.image.width(), r.image.height()));
    } else {
        // A failure never carries a partial picture.
        EXPECT_TRUE(r.image.isNull());
    }
}

void ExpectQuadrants(const QImage& image, int tolerance)
{
    const QImage expected = MakeTestPicture(kW, kH);
    // Samples 8 pixels in from each corner, at (8, 8), (56, 8), (8, 40) and (56, 40) for 64 x 48.
    // These points sit deep inside the four flat quadrants, away from edges that lossy formats
    // blur.
    for (const QPoint p : {QPoint(8, 8), QPoint(kW - 8, 8), QPoint(8, kH - 8), QPoint(kW - 8, kH - 8)})
        EXPECT_LE(ColourDistance(image.pixel(p), expected.pixel(p)), tolerance) << p.x() << "," << p.y();
}

struct GoodCase
{
    const char* name;
    // Writes a fresh fixture and returns its path; it runs once per test instance.
    std::function<QString()> write;
    // The format the loader must return; for example, a palette PNG still comes back as RGB888.
    QImage::Format format;
    int tolerance; // per channel; 0 for lossless formats
};

class GoodFiles : public testing::TestWithParam<GoodCase>
{
};

TEST_P(GoodFiles, LoadWithTheirReaderAndKeepPixels)
{
    const GoodCase& c = GetParam();
    const ImageLoadResult r = LoadImageFile(c.write());
    // ExpectConsistent runs after the success assert, so a failed load stops here with its error
    // text.
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ExpectConsistent(r);
    EXPECT_EQ(r.image.size(), QSize(kW, kH));
    EXPECT_EQ(r.image.format(), c.format);
    ExpectQuadrants(r.image, c.tolerance);
}

QString PngOf(QImage::Format format, const char* name)
{
    // Converts the picture before saving, so that the PNG is written as a palette, 16-bit or RGB
    // file as the format asks.
    return SaveWithQt(MakeTestPicture(kW, kH).convertToFormat(format), QString::fromLatin1(name));
}

INSTANTIATE_TEST_SUITE_P(
    AllReaders, GoodFiles,
    testing::Values(
        GoodCase{"jpeg", [] { return SaveWithQt(MakeTestPicture(kW, kH), "good.jpg", nullptr, 95); },
                 QImage::Format_RGB888, 30},
        GoodCase{"jpeg_uppercase_jpe",
                 [] { return SaveWithQt(MakeTestPicture(kW, kH), "GOOD.JPE", "jpeg", 95); },
                 QImage::Format_RGB888, 30},
        GoodCase{"jpeg_progressive",
                 [] {
                     const QString path = TempFilePath("progressive.jpeg");
                     QImageWriter w(path, "jpeg");
                     // Progressive scans exercise a different JPEG decoding path than the baseline
                     // file above.
                     w.setProgressiveScanWrite(true);
                     w.setQuality(95);
                     EXPECT_TRUE(w.write(MakeTestPicture(kW, kH)));
                     return path;
                 },
                 QImage::Format_RGB888, 30},
        GoodCase{"png_rgb", [] { return PngOf(QImage::Format_RGB888, "rgb.png"); }, QImage::Format_RGB888, 0},
        GoodCase{"png_palette", [] { return PngOf(QImage::Format_Indexed8, "palette.png"); },
                 QImage::Format_RGB888, 0},
        GoodCase{"png_16bit", [] { return PngOf(QImage::Format_RGBX64, "deep.png"); }, QImage::Format_RGB888,
                 1},
        GoodCase{"png_alpha", [] { return SaveWithQt(MakeTestPicture(kW, kH, true), "alpha.png"); },
                 QImage::Format_ARGB32, 0},
        GoodCase{"jp2", [] { return WriteJpeg2000(MakeTestPicture(kW, kH), "good.jp2", false); },
                 QImage::Format_RGB888, 0},
        GoodCase{"j2k_codestream", [] { return WriteJpeg2000(MakeTestPicture(kW, kH), "good.j2k", true); },
                 QImage::Format_RGB888, 0},
        // A codestream under the file-format extension is still recognised.
        GoodCase{"j2k_named_jp2", [] { return WriteJpeg2000(MakeTestPicture(kW, kH), "stream.jp2", true); },
                 QImage::Format_RGB888, 0},
        GoodCase{"j2k_subsampled_ycc",
                 [] { return WriteJpeg2000Subsampled(MakeTestPicture(kW, kH), "ycc.j2k"); },
                 QImage::Format_RGB888, 6},
        GoodCase{"bmp", [] { return SaveWithQt(MakeTestPicture(kW, kH), "good.bmp"); }, QImage::Format_RGB888,
                 0},
        GoodCase{"bmp_as_dib", [] { return SaveWithQt(MakeTestPicture(kW, kH), "good.dib", "bmp"); },
                 QImage::Format_RGB888, 0},
        GoodCase{"tga_as_pix", [] { return WriteTga(MakeTestPicture(kW, kH), "good.pix"); },
                 QImage::Format_RGB888, 0},
        GoodCase{"ppm", [] { return SaveWithQt(MakeTestPicture(kW, kH), "good.ppm"); }, QImage::Format_RGB888,
                 0},
        GoodCase{"ppm_as_pxm", [] { return SaveWithQt(MakeTestPicture(kW, kH), "good.pxm", "ppm"); },
                 QImage::Format_RGB888, 0},
        GoodCase{"tiff", [] { return SaveWithQt(MakeTestPicture(kW, kH), "good.tif", "tiff"); },
                 QImage::Format_RGB888, 0},
        GoodCase{"ico", [] { return SaveWithQt(MakeTestPicture(kW, kH, true), "good.ico"); },
                 QImage::Format_ARGB32, 2}),
    [](const testing::TestParamInfo<GoodCase>& info) { return std::string(info.param.name); });

TEST(ImageLoader, GreyPicturesBecomeGreyRgb)
{
    const QImage grey = MakeTestPicture(kW, kH).convertToFormat(QImage::Format_Grayscale8);
    // Covers grey JPEG, 8-bit and 16-bit grey PNG, and a one-component JPEG 2000 codestream.
    for (const QString& path : {SaveWithQt(grey, "grey.jpg", nullptr, 95), SaveWithQt(grey, "grey.png"),
                                SaveWithQt(grey.convertToFormat(QImage::Format_Grayscale16), "grey16.png"),
                                WriteJpeg2000(grey, "grey.j2k", true, true)}) {
        const ImageLoadResult r = LoadImageFile(path);
        ASSERT_TRUE(r.ok()) << path.toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.image.format(), QImage::Format_RGB888);
        // The bottom-right sample lies in the blue quadrant after grey conversion.
        const QRgb p = r.image.pixel(kW - 8, kH - 8);
        // Grey must be spread equally over red, green and blue, not left in one channel.
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << path.toStdString();
        EXPECT_LE(ColourDistance(p, grey.pixel(kW - 8, kH - 8)), 6) << path.toStdString();
    }
}

TEST(ImageLoader, GifThroughQt)
{
    const QString path = TempFilePath("tiny.gif");
    WriteAll(path, kTinyGif);
    const ImageLoadResult r = LoadImageFile(path);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.image.size(), QSize(2, 2));
    // The bottom-right pixel of the 2 x 2 GIF must read as pure red.
    EXPECT_EQ(r.image.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(ImageLoader, KindFollowsTheExtension)
{
    const struct
    {
        const char* name;
        // Only the last suffix counts, and case is ignored: "dir.png/a.png" is PNG and "a.MPG" is
        // a movie. A name without an extension falls to Qt's reader.
        ImageFileKind kind;
    } cases[] = {
        {"a.jpg", ImageFileKind::Jpeg},       {"a.JPEG", ImageFileKind::Jpeg},
        {"a.jpe", ImageFileKind::Jpeg},       {"dir.png/a.png", ImageFileKind::Png},
        {"a.jp2", ImageFileKind::Jpeg2000},   {"a.j2k", ImageFileKind::J2kStream},
        {"a.jpc", ImageFileKind::J2kStream},  {"a.j2c", ImageFileKind::J2kStream},
        {"a.avi", ImageFileKind::Movie},      {"a.MPG", ImageFileKind::Movie},
        {"a.mpeg", ImageFileKind::Movie},     {"a.wmv", ImageFileKind::Movie},
        {"a.pcx", ImageFileKind::Unreadable}, {"a.dcx", ImageFileKind::Unreadable},
        {"a.wmf", ImageFileKind::Unreadable}, {"a.emf", ImageFileKind::Unreadable},
        {"a.crw", ImageFileKind::Unreadable}, {"a.nef", ImageFileKind::Unreadable},
        {"a.bmp", ImageFileKind::QtReader},   {"a.tga", ImageFileKind::QtReader},
        {"a.tiff", ImageFileKind::QtReader},  {"noextension", ImageFileKind::QtReader},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageFileKindFromName(QString::fromLatin1(c.name)), c.kind) << c.name;
}

TEST(ImageLoader, MissingUnreadableAndMisnamedFilesFailCleanly)
{
    ImageLoadResult r = LoadImageFile(TempFilePath("absent.png"));
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.isEmpty());

    const QString pcx = TempFilePath("picture.pcx");
    // A .pcx name maps to the Unreadable kind, so this load fails whatever bytes follow.
    WriteAll(pcx, QByteArray("\x0a\x05\x01\x08", 4) + QByteArray(124, '\0'));
    r = LoadImageFile(pcx);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.image.isNull());

    // The extension chooses the reader: PNG bytes named .jpg are not a JPEG.
    const QString misnamed = TempFilePath("png-inside.jpg");
    // Valid PNG bytes copied under a .jpg name.
    WriteAll(misnamed, ReadAll(SaveWithQt(MakeTestPicture(kW, kH), "x.png")));
    r = LoadImageFile(misnamed);
    EXPECT_FALSE(r.ok());
    ExpectConsistent(r);
}

TEST(ImageLoader, MovieFilesGiveTheirFirstFrame)
{
    ASSERT_TRUE(HasMovieFrameLoader());
    for (const char* container : {"avi", "mpg"}) {
        // Each container's shared movie must be readable, and its first frame must carry frame
        // number 0.
        const QString movie = SharedTestMovie(container, 10);
        ASSERT_FALSE(movie.isEmpty());
        const ImageLoadResult r = LoadImageFile(movie);
        ASSERT_TRUE(r.ok()) << container << ": " << r.error.toStdString();
        EXPECT_EQ(r.image.size(), QSize(320, 240));
        EXPECT_EQ(r.image.format(), QImage::Format_RGB888);
        EXPECT_EQ(ReadFrameNumber(r.image), 0) << container;
    }
    // A damaged movie is a failure, not a crash.
    const QString fake = TempFilePath("fake.wmv");
    // Text under a .wmv name goes to the movie loader, which must report failure.
    WriteAll(fake, QByteArray("not a movie, only named like one"));
    const ImageLoadResult r = LoadImageFile(fake);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.image.isNull());
}

TEST(ImageLoader, MovieLoaderCanBeReplaced)
{
    // Saved so the process-wide loader can be put back for later tests.
    const MovieFrameLoader defaultLoader = LoadMovieFirstFrame;
    const QString movie = TempFilePath("clip.avi");
    // The content does not matter: the loaders installed below never read the file.
    WriteAll(movie, "RIFF");
    // An empty loader means no movie support, so any movie name fails.
    SetMovieFrameLoader({});
    EXPECT_FALSE(HasMovieFrameLoader());
    EXPECT_FALSE(LoadImageFile(movie).ok());

    QString asked;
    SetMovieFrameLoader([&asked](const QString& file) {
        asked = file;
        // RGB32 from the loader is converted by LoadImageFile to RGB888, with pixels unchanged.
        return ImageLoadResult{MakeTestPicture(kW, kH).convertToFormat(QImage::Format_RGB32), QString()};
    });
    ImageLoadResult r = LoadImageFile(movie);
    EXPECT_EQ(asked, movie);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.image.format(), QImage::Format_RGB888);
    ExpectQuadrants(r.image, 0);

    // The loader's own error text is passed through untouched.
    SetMovieFrameLoader([](const QString&) { return ImageLoadResult::Failure("cannot index"); });
    r = LoadImageFile(movie);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, "cannot index");
    // Restores the real loader, so MovieFilesGiveTheirFirstFrame and others still read movies.
    SetMovieFrameLoader(defaultLoader);
}

// Every reader must survive damaged input: fail with a reason (or, for
// harmless damage, succeed) and never crash.
struct DamageCase
{
    // Also becomes the test-instance name suffix.
    const char* name;
    std::function<QString()> write;
    // When false, a cut-off file may still decode, but its result must stay consistent.
    bool truncationFails; // our own codecs refuse a cut-off file
};

class DamagedFiles : public testing::TestWithParam<DamageCase>
{
};

TEST_P(DamagedFiles, TruncatedFilesFailWithoutCrashing)
{
    const DamageCase& c = GetParam();
    const QString good = c.write();
    const QByteArray bytes = ReadAll(good);
    const QString ext = QFileInfo(good).suffix();
    // Cut points are fixed sizes plus fractions of the file. For a 1000-byte file these are 0, 1,
    // 8, 30, 250, 500 and 900 bytes.
    for (const int keep :
         {0, 1, 8, 30, int(bytes.size() / 4), int(bytes.size() / 2), int(bytes.size() * 9 / 10)}) {
        // Each cut gets its own file with the original extension, for example cut250.jpg, so the
        // same reader is chosen.
        const QString path = TempFilePath(QStringLiteral("cut%1.%2").arg(keep).arg(ext));
        WriteAll(path, bytes.left(keep));
        const ImageLoadResult r = LoadImageFile(path);
        ExpectConsistent(r);
        if (c.truncationFails) {
            EXPECT_FALSE(r.ok()) << "kept " << keep << " of " << bytes.size();
        }
    }
}

TEST_P(DamagedFiles, CorruptedBytesNeverCrash)
{
    const DamageCase& c = GetParam();
    const QString good = c.write();
    const QByteArray bytes = ReadAll(good);
    const QString path = TempFilePath(QStringLiteral("mutant.") + QFileInfo(good).suffix());
    // A fixed seed makes every run produce the same 120 mutants, so a failure can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 120; ++round) {
        QByteArray mutant = bytes;
        // Each mutant has between 1 and 8 byte changes.
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i) {
            const int at = int(random() % std::uint32_t(mutant.size()));
            // Headers matter most: half of the changes land in the first 64 bytes.
            const int pos = (i % 2 == 0) ? at % std::min<int>(64, mutant.size()) : at;
            mutant[pos] = char(random() & 0xFF);
        }
        // One path is reused for every round; each mutant overwrites the one before.
        WriteAll(path, mutant);
        ExpectConsistent(LoadImageFile(path));
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllReaders, DamagedFiles,
    testing::Values(
        DamageCase{"jpeg", [] { return SaveWithQt(MakeTestPicture(kW, kH), "d.jpg"); }, true},
        DamageCase{"jpeg_progressive",
                   [] {
                       const QString path = TempFilePath("d.jpeg");
                       QImageWriter w(path, "jpeg");
                       w.setProgressiveScanWrite(true);
                       EXPECT_TRUE(w.write(MakeTestPicture(kW, kH)));
                       return path;
                   },
                   true},
        DamageCase{"png", [] { return SaveWithQt(MakeTestPicture(kW, kH, true), "d.png"); }, true},
        DamageCase{"jp2", [] { return WriteJpeg2000(MakeTestPicture(kW, kH), "d.jp2", false); }, true},
        DamageCase{"j2k", [] { return WriteJpeg2000(MakeTestPicture(kW, kH), "d.j2k", true); }, true},
        DamageCase{"bmp", [] { return SaveWithQt(MakeTestPicture(kW, kH), "d.bmp"); }, false},
        DamageCase{"tga", [] { return WriteTga(MakeTestPicture(kW, kH), "d.tga"); }, false},
        DamageCase{"tiff", [] { return SaveWithQt(MakeTestPicture(kW, kH), "d.tif", "tiff"); }, false}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(ImageLoader, CorruptPngDataFailsItsChecksum)
{
    QByteArray png = ReadAll(SaveWithQt(MakeTestPicture(kW, kH), "c.png"));
    const int idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    // idat points at the chunk type, so +10 is the sixth data byte. The stored CRC is left as it
    // was, so only the checksum can catch the change.
    png[idat + 10] = char(png[idat + 10] ^ 0x55);
    const QString path = TempFilePath("c.png");
    WriteAll(path, png);
    const ImageLoadResult r = LoadImageFile(path);
    EXPECT_FALSE(r.ok());
    // The message must start with "PNG" to show that the PNG reader, not another one, caught it.
    EXPECT_TRUE(r.error.startsWith("PNG")) << r.error.toStdString();
}

// The test picture saved as `name`, its header then patched to claim width x height.
QString JpegClaiming(const char* name, int width, int height)
{
    QByteArray jpeg = ReadAll(SaveWithQt(MakeTestPicture(kW, kH), name));
    // Looks for the baseline start-of-frame marker. After the marker come a 2-byte length and
    // 1-byte precision, so height starts at sof + 5, followed by width.
    const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    jpeg.replace(sof + 5, 4, BigEndian16(std::uint16_t(height)) + BigEndian16(std::uint16_t(width)));
    const QString path = TempFilePath(name);
    WriteAll(path, jpeg);
    return path;
}

QString PngClaiming(const char* name, std::uint32_t width, std::uint32_t height)
{
    QByteArray png = ReadAll(SaveWithQt(MakeTestPicture(kW, kH), name));
    // The IHDR data starts with width then height. Recomputing the CRC means the refusal comes
    // from the size check, not the checksum.
    PatchPngChunk(png, "IHDR", 0, BigEndian32(width) + BigEndian32(height));
    const QString path = TempFilePath(name);
    WriteAll(path, png);
    return path;
}

// A JPEG 2000 codestream of one tile the size of the picture.
QString J2kClaiming(const char* name, std::uint32_t width, std::uint32_t height)
{
    QByteArray j2k = ReadAll(WriteJpeg2000(MakeTestPicture(kW, kH), name, true));
    // The codestream must start with its start marker followed directly by the SIZ marker, so the
    // offsets below fall inside SIZ.
    EXPECT_EQ(j2k.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4)), 0);
    // Offset 8 holds the image width and height. Offset 24 holds the tile width and height, set to
    // the same values so that a single tile covers the picture.
    j2k.replace(8, 8, BigEndian32(width) + BigEndian32(height));
    j2k.replace(24, 8, BigEndian32(width) + BigEndian32(height));
    const QString path = TempFilePath(name);
    WriteAll(path, j2k);
    return path;
}

// Headers that announce a huge picture are refused before any pixel memory is taken.
TEST(ImageLoader, OversizedHeadersAreRefused)
{
    const QImage picture = MakeTestPicture(kW, kH);
    const QString bigJpeg = JpegClaiming("big.jpg", 60000, 60000);
    // 20000 x 20000 is 400 million pixels. 0x7FFFFFFF x 1 is ruled out by its side length alone.
    const QString bigPng = PngClaiming("big.png", 20000, 20000);
    const QString widePng = PngClaiming("wide.png", 0x7FFFFFFF, 1);
    // One 40000 x 40000 tile: the header alone costs nothing, the tile would.
    const QString bigJ2k = J2kClaiming("big.j2k", 40000, 40000);

    QByteArray bmp = ReadAll(SaveWithQt(picture, "big.bmp"));
    // The BMP header stores width and height little-endian at offsets 18 and 22.
    bmp.replace(18, 8, QByteArray::fromHex("30750000") + QByteArray::fromHex("30750000")); // 30000 x 30000
    const QString bigBmp = TempFilePath("big.bmp");
    WriteAll(bigBmp, bmp);

    for (const QString& path : {bigJpeg, bigPng, widePng, bigJ2k, bigBmp}) {
        const ImageLoadResult r = LoadImageFile(path);
        EXPECT_FALSE(r.ok()) << path.toStdString();
        EXPECT_FALSE(r.error.isEmpty()) << path.toStdString();
        EXPECT_TRUE(r.image.isNull());
    }
    // Only the JPEG, PNG and JPEG 2000 readers are required to say "too large"; the BMP and wide
    // PNG cases only need to fail.
    EXPECT_TRUE(LoadImageFile(bigJpeg).error.contains("too large"))
        << LoadImageFile(bigJpeg).error.toStdString();
    EXPECT_TRUE(LoadImageFile(bigPng).error.contains("too large"))
        << LoadImageFile(bigPng).error.toStdString();
    EXPECT_TRUE(LoadImageFile(bigJ2k).error.contains("too large"))
        << LoadImageFile(bigJ2k).error.toStdString();
}

// 9000 x 9000 is well within the side and pixel limits, but would take 324 MB decoded.
TEST(ImageLoader, PicturesOverTheMemoryCapAreRefused)
{
    const QString capJpeg = JpegClaiming("cap.jpg", 9000, 9000);
    const QString capPng = PngClaiming("cap.png", 9000, 9000);
    const QString capJ2k = J2kClaiming("cap.j2k", 9000, 9000);

    // 9000 * 9000 * 4 = 324,000,000 bytes, above the 268,435,456 allowed by the cap.
    for (const QString& path : {capJpeg, capPng, capJ2k}) {
        const ImageLoadResult r = LoadImageFile(path);
        EXPECT_TRUE(r.image.isNull()) << path.toStdString();
        EXPECT_TRUE(r.error.contains("too large")) << path.toStdString() << ": " << r.error.toStdString();
    }
}

TEST(ImageLoader, SizeLimits)
{
    EXPECT_TRUE(ImageSizeAcceptable(1, 1));
    // 256 MB decoded at 4 bytes a pixel, and not a pixel more.
    EXPECT_TRUE(ImageSizeAcceptable(8192, 8192));
    EXPECT_FALSE(ImageSizeAcceptable(8192, 8193));
    EXPECT_FALSE(ImageSizeAcceptable(10000, 10000));
    EXPECT_TRUE(ImageSizeAcceptable(kMaxImageSide, 1024));
    // Zero and negative sides are refused before any size calculation matters.
    EXPECT_FALSE(ImageSizeAcceptable(0, 10));
    EXPECT_FALSE(ImageSizeAcceptable(-5, 10));
    EXPECT_FALSE(ImageSizeAcceptable(kMaxImageSide + 1, 1));
}

} // namespace
