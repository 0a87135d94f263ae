// Opening a movie (index, open, first and last frame) and seeking the paused player to a random frame.
// The movie is named by the environment variable KINEMO_BENCH_MOVIE; benchmarks/movie-benchmark.sh makes
// one and runs this beside ffmpeg decoding the same file.

#include "platform/media/IEDirectShow.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

QString MovieFile()
{
    const char* file = std::getenv("KINEMO_BENCH_MOVIE");
    return file ? QString::fromLocal8Bit(file) : QString();
}

void Open(TIEDirectShow& player)
{
    player.SetFileInput(MovieFile());
    player.SetEnableSampleGrabber(true);
    player.SetTimeFormat(tfFrame);
    player.Connect();
}

void BM_OpenMovie(benchmark::State& state)
{
    for (auto _ : state) {
        TIEDirectShow player;
        Open(player);
        if (player.Duration() <= 0) {
            state.SkipWithError("the movie did not open");
            return;
        }
        benchmark::DoNotOptimize(player.Duration());
    }
}

void BM_SeekRandomFrame(benchmark::State& state)
{
    TIEDirectShow player;
    player.SetFrameCacheSize(0);
    Open(player);
    const int frames = static_cast<int>(player.Duration());
    if (frames <= 0) {
        state.SkipWithError("the movie did not open");
        return;
    }
    std::mt19937 random(42);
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

BENCHMARK(BM_OpenMovie)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_SeekRandomFrame)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
