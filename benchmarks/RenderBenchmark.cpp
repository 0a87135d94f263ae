// Renders every sheet of a 40-card book in 4 stacked copies, as printing does, from the movie named by
// KINEMO_BENCH_MOVIE (frames 0..KINEMO_BENCH_LAST, default 99). benchmarks/render-benchmark.sh makes a
// 1280x720 movie and times ffmpeg decoding the same range once beside it.

#include "app/KNE_MainFormUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

std::unique_ptr<TKNE_MainForm> OpenBook()
{
    auto form = std::make_unique<TKNE_MainForm>();
    form->commandLine = {QStringLiteral("-none")};
    form->show();
    QElapsedTimer waited;
    waited.start();
    while (!form->started && waited.elapsed() < 10000)
        QApplication::processEvents();
    const char* movie = std::getenv("KINEMO_BENCH_MOVIE");
    const char* last = std::getenv("KINEMO_BENCH_LAST");
    form->LoadMovie(movie ? QString::fromLocal8Bit(movie) : QString(), true);
    form->BMSpinEditEndFrame->SetValue(last ? std::atof(last) : 99);
    form->BMSpinEditCountH->SetValue(2);
    form->BMSpinEditCountV->SetValue(5);
    form->BMSpinEditCopies->SetValue(4);
    form->BMSpinEditPrintFrames->SetValue(40);
    form->RadioButtonPrintCustomFrameCount->SetChecked(true);
    form->CheckBoxStacked->SetChecked(true);
    form->RecalcPrintInfo();
    return form;
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_RenderAllSheets(benchmark::State& state)
{
    auto form = OpenBook();
    if (form->frameCount <= 0) {
        state.SkipWithError("the movie did not open");
        return;
    }
    int sheets = 0;
    for (auto _ : state) {
        for (int page = 1; page <= form->pageCount; ++page) {
            form->currentPage = page;
            form->RenderCurrentPage();
        }
        sheets = form->pageCount;
    }
    state.counters["sheets"] = sheets;
    state.counters["cards"] = form->totalCards;
    state.counters["peak_MiB"] = double(PeakResidentKiB()) / 1024.0;
}

} // namespace

BENCHMARK(BM_RenderAllSheets)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
