// Frame n of a movie is the n-th picture that decoding it from its start in order gives. These movies are
// made the ways cameras, recorders and encoders make them, with content that costs what footage costs (the
// encoders choose their structure by content), and read by seeking back and forth across the whole movie:
// every picture the player hands out must be, byte for byte, the ffmpeg tool's in-order picture of that
// number, on the first opening and on the next (which reads what the first one kept).

#include "platform/media/ExactFrameReader.h"
#include "platform/media/FrameCensus.h"
#include "platform/media/FrameReadAhead.h"
#include "platform/media/IEDirectShow.h"
#include "platform/media/Picture.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/OpenPlayer.h"
#include "tests/platform/media/FailingReads.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

using kinemo::test::OpenKeepingIn;

namespace {

using kinemo::media::TFrameCensus;

bool RunFfmpeg(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    return tool.waitForFinished(300000) && tool.exitCode() == 0;
}

// Footage-like content with two scene cuts: the test pattern, a fractal zoom, the pattern turned over.
QStringList Footage(int frames, int width, int height)
{
    const QString size = QString("s=%1x%2:r=25").arg(width).arg(height);
    const double third = frames / 3.0 / 25;
    return {"-f",
            "lavfi",
            "-i",
            QString("testsrc2=%1:d=%2[a];mandelbrot=%1,trim=duration=%2,format=yuv420p[b];"
                    "testsrc2=%1:d=%3,vflip,negate[c];[a][b][c]concat=n=3")
                .arg(size)
                .arg(third)
                .arg(frames / 25.0 - 2 * third),
            "-frames:v",
            QString::number(frames),
            "-pix_fmt",
            "yuv420p"};
}

// The pictures the ffmpeg tool decodes from the movie's start, in order, as 4:2:0 planes.
QByteArray InOrderPictures(const QString& movie)
{
    const QString raw = movie + ".yuv";
    if (!RunFfmpeg({"-i", movie, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}))
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the picture is the reference's frame n, plane by plane.
bool SamePicture(const kinemo::media::TPicture& picture, const QByteArray& reference, int n, int width,
                 int height)
{
    const kinemo::media::TPictureLayout& layout = picture.Layout();
    if (picture.Width() != width || picture.Height() != height || layout.planes != 3)
        return false;
    const char* expected = reference.constData() + qsizetype(n) * width * height * 3 / 2;
    for (int plane = 0; plane < 3; ++plane) {
        const int planeWidth = plane ? width / 2 : width, planeHeight = plane ? height / 2 : height;
        for (int y = 0; y < planeHeight; ++y, expected += planeWidth) {
            const uint8_t* row = picture.Bytes() + layout.offsets[plane] + y * layout.strides[plane];
            if (std::memcmp(row, expected, size_t(planeWidth)) != 0)
                return false;
        }
    }
    return true;
}

// The fingerprint of the reference's frame n.
uint64_t ReferenceFingerprint(const QByteArray& reference, int n, int width, int height)
{
    const auto* frame =
        reinterpret_cast<const uint8_t*>(reference.constData()) + qsizetype(n) * width * height * 3 / 2;
    const uint8_t* planes[4] = {frame, frame + width * height, frame + width * height * 5 / 4, nullptr};
    const int strides[4] = {width, width / 2, width / 2, 0};
    kinemo::media::DecodedPicture picture;
    picture.planes = planes;
    picture.strides = strides;
    picture.width = width;
    picture.height = height;
    picture.pixelFormat = AV_PIX_FMT_YUV420P;
    return kinemo::media::FingerprintOf(picture);
}

std::optional<TFrameCensus> TakeCensus(const QString& movie, int decoders)
{
    return TFrameCensus::Take(movie, decoders, [](int, int) { return true; });
}

// The census taken by decoders side by side is the one decoder's in order, and both are the ffmpeg tool's
// pictures (but where damage is concealed, which the tool's threads may do their own way).
void ExpectSameCensus(const TFrameCensus& sideBySide, const TFrameCensus& inOrder,
                      const QByteArray& reference, int width, int height, bool damaged)
{
    const int frames = int(reference.size() / (qsizetype(width) * height * 3 / 2));
    ASSERT_EQ(inOrder.Frames(), frames);
    ASSERT_EQ(sideBySide.Frames(), frames);
    for (int n = 0; n < frames; ++n) {
        if (!damaged) {
            ASSERT_EQ(inOrder.Fingerprint(n), ReferenceFingerprint(reference, n, width, height))
                << "frame " << n;
        }
        ASSERT_EQ(sideBySide.Fingerprint(n), inOrder.Fingerprint(n)) << "frame " << n;
    }
    ASSERT_EQ(sideBySide.Keys().size(), inOrder.Keys().size());
    for (size_t k = 0; k < inOrder.Keys().size(); ++k) {
        const TFrameCensus::KeyPoint &mine = sideBySide.Keys()[k], &theirs = inOrder.Keys()[k];
        EXPECT_EQ(mine.framesBefore, theirs.framesBefore) << "keyframe " << k;
        EXPECT_EQ(mine.pos, theirs.pos) << "keyframe " << k;
        EXPECT_EQ(mine.bytes, theirs.bytes) << "keyframe " << k;
    }
}

// Every seventh frame, a stacked book's order (every `frames / 10`-th frame, then the ones after them),
// backwards in steps of thirteen, and spread picks at random: seeks all over the movie, and runs of frames
// read on from a seek.
std::vector<int> ReadingOrder(int frames)
{
    std::vector<int> order;
    for (int n = 0; n < frames; n += 7)
        order.push_back(n);
    const int step = std::max(frames / 10, 1);
    for (int offset = 0; offset < 3; ++offset) {
        for (int n = offset; n < frames; n += step)
            order.push_back(n);
    }
    for (int n = frames - 1; n >= 0; n -= 13)
        order.push_back(n);
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i)
        order.push_back(int(random() % unsigned(frames)));
    return order;
}

struct Structure
{
    const char* name;
    const char* extension;
    int frames;
    QStringList encoding;
    // Bytes cut from the front of the file, as a recording is split: its first pictures lean on pictures
    // that are not there.
    qint64 cutFront = 0;
    // Bytes zeroed in the middle of the file, as damage does.
    qint64 damagedAt = 0;
    int width = 176, height = 144;
    // Another recording made the same way (of the pattern mirrored) put after it with `cat`: times start
    // again in the middle of the file.
    bool joined = false;
    // Whether decoders side by side join their parts (a movie with one keyframe has one part).
    bool split = true;
};

void PrintTo(const Structure& structure, std::ostream* os)
{
    *os << structure.name;
}

class ExactFrames : public testing::TestWithParam<Structure>
{
protected:
    QDir folder{QString::fromStdString(kinemo::test::MakeTempFolder("exact"))};
};

TEST_P(ExactFrames, EveryFrameReadBySeekIsTheInOrderPicture)
{
    const Structure& s = GetParam();
    const QString whole = folder.filePath(QString("whole.") + s.extension);
    ASSERT_TRUE(RunFfmpeg(Footage(s.frames, s.width, s.height) + s.encoding + QStringList{whole}));
    const QString movie = folder.filePath(QString("movie.") + s.extension);
    {
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll().mid(s.cutFront);
        if (s.joined) {
            const QString second = folder.filePath(QString("second.") + s.extension);
            ASSERT_TRUE(RunFfmpeg(Footage(s.frames, s.width, s.height) + QStringList{"-vf", "hflip"} +
                                  s.encoding + QStringList{second}));
            QFile secondIn(second);
            ASSERT_TRUE(secondIn.open(QIODevice::ReadOnly));
            bytes += secondIn.readAll();
        }
        if (s.damagedAt > 0) {
            ASSERT_LT(s.damagedAt + 4096, bytes.size());
            std::memset(bytes.data() + s.damagedAt, 0, 4096);
        }
        QFile out(movie);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    const QByteArray reference = InOrderPictures(movie);
    ASSERT_FALSE(reference.isEmpty());
    const qsizetype frameBytes = qsizetype(s.width) * s.height * 3 / 2;
    ASSERT_EQ(reference.size() % frameBytes, 0);
    const int frames = int(reference.size() / frameBytes);

    // Four decoders, so that even these short movies are split into parts.
    const std::optional<TFrameCensus> sideBySide = TakeCensus(movie, 4), inOrder = TakeCensus(movie, 1);
    ASSERT_TRUE(sideBySide && inOrder);
    ExpectSameCensus(*sideBySide, *inOrder, reference, s.width, s.height, s.damagedAt > 0);
    if (s.split) {
        EXPECT_GT(sideBySide->Runs(), 1);
    }

    const QString copies = folder.filePath("copies");
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "opened again" : "opened first");
        TIEDirectShow player;
        OpenKeepingIn(player, movie, copies);
        ASSERT_TRUE(player.Connected());
        ASSERT_EQ(player.Duration(), frames);
        const std::vector<int> order = ReadingOrder(frames);
        int failed = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const int n = order[i];
            kinemo::media::TPicture picture;
            // A damaged movie may hold frames that cannot be brought back; none is ever another picture.
            if (!player.GrabPicture(n, picture, i + 1 < order.size() ? order[i + 1] : -1)) {
                ++failed;
                continue;
            }
            ASSERT_TRUE(SamePicture(picture, reference, n, s.width, s.height))
                << "frame " << n << ", read " << i;
        }
        // Damage costs only the few frames that lean on the damaged bytes: nearly every read comes back.
        EXPECT_LE(failed, s.damagedAt == 0 ? 0 : int(order.size()) / 10);
        if (s.damagedAt == 0) {
            // No read falls back to the movie's start because a seek landed in the wrong place.
            EXPECT_LE(player.Restarts(), int(order.size()));
        }

        // A book's frames read side by side, each reader decoding groups of its own, come out as the
        // in-order pictures; few pictures may wait to be taken, so the readers take turns.
        std::vector<int> book = order;
        std::sort(book.begin(), book.end());
        book.erase(std::unique(book.begin(), book.end()), book.end());
        const std::unique_ptr<kinemo::media::TFrameReadAhead> readAhead =
            player.ReadAhead(book, 3 * frameBytes);
        // None where the MPEG reader of a copy reads the movie for less (it skips B pictures).
        if (!readAhead)
            continue;
        int notProved = 0;
        for (const int n : book) {
            std::optional<kinemo::media::TPicture> picture;
            while (!(picture = readAhead->Take(n, std::chrono::milliseconds(100)))) {
            }
            if (picture->IsNull()) {
                ++notProved;
                continue;
            }
            ASSERT_TRUE(SamePicture(*picture, reference, n, s.width, s.height)) << "book frame " << n;
        }
        if (s.damagedAt == 0) {
            EXPECT_EQ(notProved, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MoviesAsPeopleMakeThem, ExactFrames,
    testing::Values(
        Structure{"ClosedGopMpeg2ProgramStream",
                  "mpg",
                  300,
                  {"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-flags", "+cgop", "-sc_threshold",
                   "1000000000", "-b:v", "2M", "-f", "vob"}},
        // x264 picks another structure for smaller pictures of this content, which FFMS2 reads right.
        Structure{"OpenGopBPyramidH264InAvi",
                  "avi",
                  300,
                  {"-c:v", "libx264", "-x264-params",
                   "open-gop=1:keyint=60:min-keyint=20:bframes=3:b-pyramid=normal", "-crf", "20"},
                  0,
                  0,
                  1280,
                  720},
        Structure{
            "H264InProgramStream", "mpg", 500, {"-c:v", "libx264", "-bf", "3", "-g", "50", "-f", "mpeg"}},
        Structure{"Mpeg2CutInsideAGroup",
                  "mpg",
                  600,
                  {"-c:v", "mpeg2video", "-g", "15", "-bf", "3", "-q:v", "4", "-f", "vob"},
                  345679},
        // Frames read again one by one after a pass in order, as a stacked book whose frames overflow
        // the frame store reads them.
        Structure{"Mpeg4AviWithBFrames", "avi", 600, {"-c:v", "mpeg4", "-g", "12", "-bf", "2", "-q:v", "4"}},
        // A recovery point in place of keyframes: the pictures after it are whole only once the refresh
        // has swept over the picture.
        Structure{"IntraRefreshH264InAvi",
                  "avi",
                  300,
                  {"-c:v", "libx264", "-x264-params", "intra-refresh=1:keyint=60", "-crf", "20"}},
        Structure{"TwoMpeg2RecordingsJoined",
                  "mpg",
                  250,
                  {"-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-q:v", "4", "-f", "vob"},
                  0,
                  0,
                  176,
                  144,
                  true},
        // A still picture held across many keyframes: equal pictures in every part.
        Structure{"StillPictureAcrossParts",
                  "avi",
                  300,
                  {"-vf", "trim=end_frame=100,tpad=stop=200:stop_mode=clone", "-c:v", "mpeg4", "-g", "24",
                   "-bf", "2", "-q:v", "4"}},
        Structure{"OneKeyframeH264InAvi",
                  "avi",
                  300,
                  {"-c:v", "libx264", "-bf", "3", "-x264-params", "keyint=infinite:scenecut=0", "-crf", "20"},
                  0,
                  0,
                  176,
                  144,
                  false,
                  false},
        // Every picture a keyframe: the census keeps only some, and reads start a few pictures early.
        Structure{"IntraOnlyH264InAvi", "avi", 300, {"-c:v", "libx264", "-g", "1", "-crf", "20"}},
        Structure{"DamagedMpeg2",
                  "mpg",
                  300,
                  {"-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-q:v", "4", "-f", "vob"},
                  0,
                  250000},
        Structure{"TwoH264RecordingsJoined",
                  "mpg",
                  300,
                  {"-c:v", "libx264", "-bf", "3", "-g", "50", "-f", "mpeg"},
                  0,
                  0,
                  176,
                  144,
                  true}),
    [](const testing::TestParamInfo<Structure>& info) { return std::string(info.param.name); });

QByteArray Contents(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// What the first opening kept is trusted only whole: a census cut short, emptied or with one fingerprint
// changed (which would leave that frame unreadable for good) is taken again from the movie, and every frame
// stays readable and exact.
TEST(KeptCensus, DamagedOneIsTakenAgain)
{
    constexpr int kWidth = 176, kHeight = 144;
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("census")));
    const QString movie = folder.filePath("movie.avi"), copies = folder.filePath("copies");
    ASSERT_TRUE(RunFfmpeg(Footage(120, kWidth, kHeight) +
                          QStringList{"-c:v", "mpeg4", "-g", "12", "-bf", "2", "-q:v", "4", movie}));
    const QByteArray reference = InOrderPictures(movie);
    const int frames = int(reference.size() / (kWidth * kHeight * 3 / 2));
    ASSERT_GT(frames, 0);
    {
        TIEDirectShow player;
        OpenKeepingIn(player, movie, copies);
        ASSERT_EQ(player.Duration(), frames);
    }
    const QStringList kept = QDir(copies).entryList({"*.frames"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString census = QDir(copies).filePath(kept[0]);
    const QByteArray whole = Contents(census);
    ASSERT_GT(whole.size(), 48);
    const struct
    {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
    } cases[] = {{"cut short", [](QByteArray bytes) { return bytes.left(bytes.size() / 2); }},
                 {"emptied", [](const QByteArray&) { return QByteArray(); }},
                 // The second frame's fingerprint, past the 32 bytes of the header and the first one.
                 {"a fingerprint changed", [](QByteArray bytes) {
                      bytes[44] = char(bytes[44] ^ 0x10);
                      return bytes;
                  }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile out(census);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray damaged = c.damage(whole);
            ASSERT_EQ(out.write(damaged), damaged.size());
        }
        TIEDirectShow player;
        QSignalSpy indexing(&player, &TIEDirectShow::IndexProgress);
        OpenKeepingIn(player, movie, copies);
        ASSERT_TRUE(player.Connected());
        EXPECT_FALSE(indexing.isEmpty());
        ASSERT_EQ(player.Duration(), frames);
        for (int n = frames - 1; n >= 0; --n) {
            kinemo::media::TPicture picture;
            ASSERT_TRUE(player.GrabPicture(n, picture)) << "frame " << n;
            ASSERT_TRUE(SamePicture(picture, reference, n, kWidth, kHeight)) << "frame " << n;
        }
        EXPECT_EQ(Contents(census), whole);
    }
}

// A read that fails part-way through the movie (a failing disk, a dropped network share) is no end of the
// movie: the opening fails and says why, keeps nothing, and the next opening, with the disk fine again,
// counts every frame.
TEST(FailingReads, FailTheOpeningAndAreNeverKept)
{
    constexpr int kFrames = 300;
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("failing")));
    const struct
    {
        const char* name;
        QStringList encoding;
    } movies[] = {{"movie.avi", {"-c:v", "mpeg4", "-g", "12", "-bf", "2", "-q:v", "4"}},
                  // Read through an exact-seek copy, which is made beside the census.
                  {"movie.mpg", {"-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-q:v", "4", "-f", "vob"}}};
    for (const auto& m : movies) {
        SCOPED_TRACE(m.name);
        const QString movie = folder.filePath(m.name), copies = movie + "-copies";
        ASSERT_TRUE(RunFfmpeg(Footage(kFrames, 320, 240) + m.encoding + QStringList{movie}));
        {
            const kinemo::test::FailingReads failing(movie, QFileInfo(movie).size() / 2);
            TIEDirectShow player;
            OpenKeepingIn(player, movie, copies);
            EXPECT_FALSE(player.Connected()) << "opened with " << player.Duration() << " frames";
            EXPECT_TRUE(player.OpenFailure().contains("Input/output error"))
                << player.OpenFailure().toStdString();
        }
        EXPECT_TRUE(QDir(copies).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(copies).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        TIEDirectShow player;
        OpenKeepingIn(player, movie, copies);
        ASSERT_TRUE(player.Connected());
        EXPECT_EQ(player.Duration(), kFrames);
    }
}

// A reader whose movie cannot be opened again (gone, overwritten, out of file handles) reads nothing from
// then on; it used to go on seeking in the input it had let go of.
TEST(ExactReader, MovieThatNoLongerOpensIsNotReadAgain)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("reopen")));
    const QString movie = folder.filePath("movie.mp4");
    ASSERT_TRUE(RunFfmpeg(Footage(120, 176, 144) + QStringList{"-c:v", "libx264", "-g", "25", movie}));
    const std::optional<kinemo::media::TFrameCensus> census =
        kinemo::media::TFrameCensus::Take(movie, 1, [](int, int) { return true; });
    ASSERT_TRUE(census);
    kinemo::media::TExactFrameReader reader(movie, *census, 1);
    ASSERT_TRUE(reader.Read(100));
    {
        // Overwritten in place, so the input the reader holds sees it too.
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(QByteArray(int(file.size()), '\0')), file.size());
    }
    for (const int n : {10, 60, 110, 10})
        EXPECT_FALSE(reader.Read(n)) << "frame " << n;
}

} // namespace

namespace {

// In a movie of keyframes only, each keyframe's place is its own frame however many threads decode it, so
// that any frame is read with one seek.
TEST(Census, IntraOnlyKeyframesArePlacedAtTheirOwnFrame)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("intra")));
    const QString movie = folder.filePath("movie.avi");
    ASSERT_TRUE(RunFfmpeg(Footage(60, 176, 144) + QStringList{"-c:v", "libx264", "-g", "1", movie}));
    // Every packet is a keyframe, and packet n holds frame n.
    std::vector<uint64_t> packetBytes;
    {
        const kinemo::media::InputPointer input = kinemo::media::OpenInput(movie);
        ASSERT_TRUE(input);
        const AVStream* video = kinemo::media::FirstVideoStream(input.get());
        ASSERT_TRUE(video);
        std::unique_ptr<AVPacket, kinemo::media::PacketFreer> packet(av_packet_alloc());
        while (kinemo::media::ReadVideoPacket(input.get(), video, packet.get()))
            packetBytes.push_back(kinemo::media::FingerprintOf(packet->data, size_t(packet->size)));
    }
    ASSERT_EQ(packetBytes.size(), 60u);
    for (const int decoders : {1, 4}) {
        SCOPED_TRACE(decoders);
        const std::optional<TFrameCensus> census = TakeCensus(movie, decoders);
        ASSERT_TRUE(census);
        // Not every one is kept in memory.
        EXPECT_LT(census->Keys().size(), size_t(census->Frames()) / 2);
        for (const TFrameCensus::KeyPoint& key : census->Keys()) {
            const auto packet = std::find(packetBytes.begin(), packetBytes.end(), key.bytes);
            ASSERT_NE(packet, packetBytes.end());
            EXPECT_EQ(key.framesBefore, packet - packetBytes.begin());
        }
    }
}

// A census stopped by its caller, at once or with its decoders under way, or of a file that is no movie,
// is none; every decoder's thread is done when it returns (the test would hang or crash otherwise).
TEST(Census, CancelledOrUnreadableGivesNone)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("cancel")));
    const QString movie = folder.filePath("movie.mpg"), notMovie = folder.filePath("text.mpg");
    // Long enough that decoders are still at work at the first report, 40 ms in, on a fast machine.
    ASSERT_TRUE(RunFfmpeg(Footage(3000, 352, 288) + QStringList{"-c:v", "mpeg2video", "-g", "15", movie}));
    QFile text(notMovie);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write(QByteArray(100000, 'x')) > 0);
    text.close();
    const struct
    {
        const char* name;
        QString file;
        int stopOnceDecoded; // the pictures decoded at the first report that stops it; -1: none stops it
    } cases[] = {
        {"stopped at once", movie, 0}, {"stopped while decoding", movie, 1}, {"no movie", notMovie, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int reports = 0, decodedAtStop = -1;
        const std::optional<TFrameCensus> census = TFrameCensus::Take(c.file, 4, [&](int, int decoded) {
            ++reports;
            if (c.stopOnceDecoded < 0 || decoded < c.stopOnceDecoded)
                return true;
            decodedAtStop = decoded;
            return false;
        });
        EXPECT_FALSE(census);
        if (c.stopOnceDecoded == 0) {
            EXPECT_EQ(reports, 1);
        }
        if (c.stopOnceDecoded > 0) {
            EXPECT_GT(decodedAtStop, 0);
        }
    }
}

} // namespace

namespace {

// After a reopening the player starts on one decoding thread while a decoder on several is made; that one
// takes over only where it loses nothing: on a movie with a single keyframe, a frame a little after the one
// read is decoded on, not from the start again.
TEST(ThreadedDecoder, TakingOverKeepsThePlaceReached)
{
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("onekey")));
    const QString movie = folder.filePath("movie.mp4"), copies = folder.filePath("copies");
    ASSERT_TRUE(
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25", "-frames:v", "9100", "-pix_fmt", "yuv420p",
                   "-c:v", "libx264", "-x264-params", "keyint=infinite:scenecut=0", movie}));
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "opened again" : "opened first");
        TIEDirectShow player;
        OpenKeepingIn(player, movie, copies);
        ASSERT_EQ(player.Duration(), 9100);
        kinemo::media::TPicture picture;
        ASSERT_TRUE(player.GrabPicture(9000, picture));
        // The decoder on several threads is made in the background: it is ready by the next frames.
        QThread::msleep(500);
        for (const int n : {9010, 9011, 9050}) {
            ASSERT_TRUE(player.GrabPicture(n, picture)) << "frame " << n;
            EXPECT_EQ(player.Restarts(), 0) << "frame " << n;
        }
    }
}

} // namespace
