// Opens a movie with the player as the program does and prints how long that took; with --seeks N, the
// median of N seeks of the paused player to random frames as well. Run through benchmarks/movie-benchmark.sh,
// which times ffmpeg beside it and measures the process's peak memory.
//
//   kinemo_movie_benchmark MOVIE CACHE_FOLDER [--seeks N]
//   kinemo_movie_benchmark --census MOVIE DECODERS
//   kinemo_movie_benchmark --parse-census FRAMES [KEY_INTERVAL]
//
// The exact-seek copy and whatever else opening keeps go to CACHE_FOLDER: empty it for a first open, keep
// it for a reopen. Prints one line: open_ms, where the frames are decoded from and the seek median.
// --census takes a movie's census alone with DECODERS decoders side by side, and prints its wall and CPU
// time (census_ms, cpu_ms) and how many decoders' runs it was joined from. --parse-census parses a kept
// census of FRAMES frames (a keyframe every KEY_INTERVAL frames, 250 unless given) ten times and prints the
// median (parse_ms) and the memory the parsed census takes a frame.

#include "platform/media/FrameCensus.h"
#include "platform/media/IEDirectShow.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

double MedianSeekMs(TIEDirectShow& player, int seeks)
{
    const int frames = static_cast<int>(player.Duration());
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, frames - 1);
    std::vector<qint64> times;
    QImage frame;
    for (int i = 0; i < seeks; ++i) {
        QElapsedTimer timer;
        timer.start();
        player.Seek(pick(random));
        player.GetSample(frame);
        times.push_back(timer.nsecsElapsed());
        // The notifications pile up otherwise; the program's event loop takes them.
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2] / 1e6;
}

// The same file however it is named: a path relative to the working folder, or through a link.
bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo x(a), y(b);
    const QString canonicalX = x.canonicalFilePath(), canonicalY = y.canonicalFilePath();
    return canonicalX.isEmpty() || canonicalY.isEmpty() ? x.absoluteFilePath() == y.absoluteFilePath()
                                                        : canonicalX == canonicalY;
}

double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int TakeCensus(const QString& movie, int decoders)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuMs();
    const auto census = kinemo::media::TFrameCensus::Take(movie, decoders, [](int, int) { return true; });
    const double wallMs = timer.nsecsElapsed() / 1e6, cpuMs = CpuMs() - cpu;
    if (!census) {
        std::fprintf(stderr, "kinemo_movie_benchmark: no census of %s\n", qPrintable(movie));
        return 1;
    }
    std::printf("census_ms=%.1f cpu_ms=%.1f frames=%d runs=%d\n", wallMs, cpuMs, census->Frames(),
                census->Runs());
    return 0;
}

// A kept census as the census writes it: the header, a fingerprint a frame, the keyframes, the check.
QByteArray KeptCensus(int frames, int keyInterval)
{
    const int keys = (frames + keyInterval - 1) / keyInterval;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(0x4b4e4d43) << quint32(3) << qint32(1280) << qint32(720) << double(25) << quint32(frames)
        << quint32(keys);
    std::mt19937_64 random(1);
    for (int n = 0; n < frames; ++n)
        out << quint64(random());
    for (int k = 0; k < keys; ++k)
        out << quint64(random()) << qint64(k) << qint64(k) << qint64(k) << qint32(k * keyInterval);
    out << quint64(kinemo::media::FingerprintOf(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                size_t(bytes.size())));
    return bytes;
}

int ParseCensus(int frames, int keyInterval)
{
    const QByteArray bytes = KeptCensus(frames, std::max(keyInterval, 1));
    size_t memoryBytes = 0;
    std::vector<qint64> times;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto census = kinemo::media::TFrameCensus::Parse(bytes);
        times.push_back(timer.nsecsElapsed());
        if (!census || census->Frames() != frames) {
            std::fprintf(stderr, "kinemo_movie_benchmark: the census was not parsed\n");
            return 1;
        }
        memoryBytes = census->MemoryBytes();
    }
    std::sort(times.begin(), times.end());
    std::printf("parse_ms=%.1f frames=%d key_interval=%d bytes=%lld memory_bytes_a_frame=%.1f\n",
                times[times.size() / 2] / 1e6, frames, keyInterval, static_cast<long long>(bytes.size()),
                double(memoryBytes) / frames);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--census") == 0)
        return TakeCensus(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--parse-census") == 0)
        return ParseCensus(std::atoi(argv[2]), argc == 4 ? std::atoi(argv[3]) : 250);
    int seeks = 0;
    if (argc == 5 && std::strcmp(argv[3], "--seeks") == 0)
        seeks = std::atoi(argv[4]);
    else if (argc != 3) {
        std::fprintf(stderr, "usage: kinemo_movie_benchmark MOVIE CACHE_FOLDER [--seeks N]\n");
        return 2;
    }
    const QString movie = QString::fromLocal8Bit(argv[1]);

    QElapsedTimer timer;
    timer.start();
    TIEDirectShow player;
    player.SetCopyFolder(QString::fromLocal8Bit(argv[2]), qint64(1) << 40);
    player.SetFrameCacheSize(0);
    player.SetFileInput(movie);
    player.SetEnableSampleGrabber(true);
    player.SetTimeFormat(tfFrame);
    player.Connect();
    const qint64 openNs = timer.nsecsElapsed();
    if (player.Duration() <= 0) {
        std::fprintf(stderr, "kinemo_movie_benchmark: %s did not open\n", argv[1]);
        return 1;
    }
    std::printf("open_ms=%.1f decoded=%s seek_median_ms=%.1f\n", openNs / 1e6,
                SameFile(player.DecodedFile(), movie) ? "in-place" : "copy", MedianSeekMs(player, seeks));
    return 0;
}
