// Renders every sheet of a flip book, as a print run does, and reports the time it took. Run through
// benchmarks/render-benchmark.sh, which makes the movies and times ffmpeg beside it.
//
//   kinemo_render_benchmark MOVIE [--first N] [--last N] [--cards N|--every] [--copies N]
//                           [--sequential] [--across N] [--down N] [--print-to FILE.pdf]
//
// The book: 3.5 x 2 inch cards, --across x --down (2 x 5) on Letter, --cards frame cards (40) spread over
// the frames --first..--last (or every frame with --every), --copies copies (4), stacked unless
// --sequential. The run renders every sheet as the print run does; with --print-to it is the print run
// itself, each sheet's job written to that PDF file in turn. Prints one line: sheets, cards, wall and CPU
// time of the run in ms.

#include "app/KNE_MainFormUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct BookOptions
{
    QString movie;
    int first = 0;
    int last = 999;
    int cards = 40; // 0: every frame from first to last
    int copies = 4;
    bool stacked = true;
    int across = 2;
    int down = 5;
    QString printTo;
};

bool ParseArguments(int argc, char** argv, BookOptions& book)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&](int& target) {
            if (i + 1 >= argc)
                return false;
            target = std::atoi(argv[++i]);
            return true;
        };
        bool ok = true;
        if (arg == "--first")
            ok = number(book.first);
        else if (arg == "--last")
            ok = number(book.last);
        else if (arg == "--cards")
            ok = number(book.cards);
        else if (arg == "--every")
            book.cards = 0;
        else if (arg == "--copies")
            ok = number(book.copies);
        else if (arg == "--sequential")
            book.stacked = false;
        else if (arg == "--across")
            ok = number(book.across);
        else if (arg == "--down")
            ok = number(book.down);
        else if (arg == "--print-to" && i + 1 < argc)
            book.printTo = QString::fromLocal8Bit(argv[++i]);
        else if (!arg.empty() && arg[0] != '-' && book.movie.isEmpty())
            book.movie = QString::fromLocal8Bit(argv[i]);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "kinemo_render_benchmark: bad argument %s\n", arg.c_str());
            return false;
        }
    }
    return !book.movie.isEmpty();
}

void SetUpBook(TKNE_MainForm& form, const BookOptions& book)
{
    form.ComboBoxUnits->SetItemIndex(4);    // inches
    form.ComboBoxPageSize->SetItemIndex(7); // Letter
    form.ComboBoxPageOrientation->SetItemIndex(0);
    const std::pair<TBMSpinEdit*, double> values[] = {{form.BMSpinEditLabelWidth, 3.5},
                                                      {form.BMSpinEditLabelHeight, 2},
                                                      {form.BMSpinEditSpaceH, 3.5},
                                                      {form.BMSpinEditSpaceV, 2},
                                                      {form.BMSpinEditOffsetX, 0.75},
                                                      {form.BMSpinEditOffsetY, 0.5},
                                                      {form.BMSpinEditCountH, double(book.across)},
                                                      {form.BMSpinEditCountV, double(book.down)},
                                                      {form.BMSpinEditCopies, double(book.copies)},
                                                      {form.BMSpinEditStartFrame, double(book.first)},
                                                      {form.BMSpinEditEndFrame, double(book.last)},
                                                      {form.BMSpinEditPrintFrames, double(book.cards)}};
    for (const auto& [spin, value] : values)
        spin->SetValue(value);
    if (book.cards > 0)
        form.RadioButtonPrintCustomFrameCount->SetChecked(true);
    else
        form.RadioButtonPrintEveryFrame->SetChecked(true);
    form.CheckBoxStacked->SetChecked(book.stacked);
    form.RecalcPrintInfo();
}

long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BookOptions book;
    if (!ParseArguments(argc, argv, book)) {
        std::fprintf(stderr,
                     "usage: kinemo_render_benchmark MOVIE [--first N] [--last N] [--cards N|--every] "
                     "[--copies N] [--sequential] [--across N] [--down N] [--print-to FILE.pdf]\n");
        return 2;
    }

    auto form = std::make_unique<TKNE_MainForm>();
    form->commandLine = {QStringLiteral("-none")};
    form->show();
    QElapsedTimer waited;
    waited.start();
    while (!form->started && waited.elapsed() < 10000)
        QApplication::processEvents();
    form->LoadMovie(book.movie, true);
    if (form->frameCount <= 0) {
        std::fprintf(stderr, "kinemo_render_benchmark: %s did not open\n", qPrintable(book.movie));
        return 1;
    }
    SetUpBook(*form, book);
    // What the form does on its own after a change (the redraw timer's sheet) is not part of the run.
    QApplication::processEvents();
    form->TimerDrawCurrent->SetEnabled(false);

    const long residentBefore = ResidentKiB();
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = CpuMs();
    if (!book.printTo.isEmpty()) {
        form->GmPreview->GmPrinter()->SetOutputFileName(book.printTo);
        form->ButtonPrintClick(form->ButtonPrint);
    } else {
        // What the print run does, without the printer.
        form->BeginSheetFrames(1, form->pageCount);
        for (int page = 1; page <= form->pageCount; ++page) {
            form->currentPage = page;
            form->RenderCurrentPage();
        }
        form->EndSheetFrames();
    }
    const double cpu = CpuMs() - cpuStart;
    std::printf("sheets=%d cards=%d wall_ms=%lld cpu_ms=%.0f resident_before_MiB=%.1f\n", form->pageCount,
                form->totalCards, static_cast<long long>(wall.elapsed()), cpu, residentBefore / 1024.0);
    return 0;
}
