// Opens a movie with the player as the program does and prints how long that took; with --seeks N, the
// median of N seeks of the paused player to random frames as well. Run through benchmarks/movie-benchmark.sh,
// which times ffmpeg beside it and measures the process's peak memory.
//
//   kinemo_movie_benchmark MOVIE CACHE_FOLDER [--seeks N]
//
// The exact-seek copy and whatever else opening keeps go to CACHE_FOLDER: empty it for a first open, keep
// it for a reopen. Prints one line: open_ms, where the frames are decoded from and the seek median.

#include "platform/media/IEDirectShow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
