// Opening a movie (index, exactness probe, first and last frame, and for a movie that needs it the
// exact-seek copy) and seeking the paused player to a random frame. The movie is named by the environment
// variable KINEMO_BENCH_MOVIE; benchmarks/movie-benchmark.sh makes one and runs this beside ffmpeg reading
// the same file.

#include "platform/media/IEDirectShow.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

QString MovieFile()
{
    const char* file = std::getenv("KINEMO_BENCH_MOVIE");
    return file ? QString::fromLocal8Bit(file) : QString();
}

// Copies made by the benchmark go to a folder of its own, removed at the end.
const QString& CopyFolder()
{
    static QTemporaryDir folder;
    static const QString path = folder.path() + QStringLiteral("/exact-seek");
    return path;
}

void Open(TIEDirectShow& player)
{
    player.SetCopyFolder(CopyFolder(), qint64(1) << 40);
    player.SetFileInput(MovieFile());
    player.SetEnableSampleGrabber(true);
    player.SetTimeFormat(tfFrame);
    player.Connect();
}

// A movie never opened before: a copy made earlier is removed first.
void BM_OpenMovieFirstTime(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QDir(CopyFolder()).removeRecursively();
        state.ResumeTiming();
        TIEDirectShow player;
        Open(player);
        if (player.Duration() <= 0) {
            state.SkipWithError("the movie did not open");
            return;
        }
        state.SetLabel(player.DecodedFile() == MovieFile() ? "read in place" : "copied");
    }
}

// The same movie again: a copy made the first time is used.
void BM_OpenMovieAgain(benchmark::State& state)
{
    for (auto _ : state) {
        TIEDirectShow player;
        Open(player);
        if (player.Duration() <= 0) {
            state.SkipWithError("the movie did not open");
            return;
        }
    }
}

// One seek a repetition, so that the median over the repetitions is the median seek; the player stays
// open across them.
void BM_SeekRandomFrame(benchmark::State& state)
{
    static TIEDirectShow player;
    if (!player.Connected()) {
        player.SetFrameCacheSize(0);
        Open(player);
    }
    const int frames = static_cast<int>(player.Duration());
    if (frames <= 0) {
        state.SkipWithError("the movie did not open");
        return;
    }
    static std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, frames - 1);
    QImage frame;
    for (auto _ : state) {
        player.Seek(pick(random));
        player.GetSample(frame);
        benchmark::DoNotOptimize(frame.constBits());
        // The notifications pile up otherwise; the program's event loop takes them.
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_OpenMovieFirstTime)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_OpenMovieAgain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SeekRandomFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(60)->ReportAggregatesOnly();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(CopyFolder()).removeRecursively();
    return 0;
}
