// Renders every sheet of a flip book, as a print run does, and reports the time it took. Run through
// benchmarks/render-benchmark.sh, which makes the movies and times ffmpeg beside it.
//
//   kinemo_render_benchmark MOVIE [--first N] [--last N] [--cards N|--every] [--copies N]
//                           [--sequential] [--across N] [--down N] [--print-to FILE.pdf]
//
// The book: 3.5 x 2 inch cards, --across x --down (2 x 5) on Letter, --cards frame cards (40) spread over
// the frames --first..--last (or every frame with --every), --copies copies (4), stacked unless
// --sequential. The run renders every sheet as the print run does; with --print-to it is the print run
// itself, each sheet's job written to a PDF file of its own: FILE-001.pdf for sheet 1 and so on, so a whole
// book can be checked card by card. Prints one line: sheets, cards, wall and CPU time of the run in ms, the
// most the process held in files in memory (the frame store's), which its resident size leaves out, and the
// time the window took to start and the movie to open.
// A run that stops before its last sheet prints "stopped" with the sheet and the reason instead, and exits
// with status 3.

#include "app/KNE_MainFormUnit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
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

// Bytes the process's files in memory (memfd) take now. Their pages are not mapped, so the resident size
// does not count them.
long long MemoryFileBytes()
{
    long long bytes = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return 0;
    while (const dirent* entry = readdir(fds)) {
        const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
        char target[256];
        const ssize_t length = readlink(fd.c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        struct stat file = {};
        // Pages given back through a hole no longer count.
        if (std::strncmp(target, "/memfd:", 7) == 0 && stat(fd.c_str(), &file) == 0)
            bytes += static_cast<long long>(file.st_blocks) * 512;
    }
    closedir(fds);
    return bytes;
}

// The most MemoryFileBytes() gave while the object lived, looked at every 5 ms.
class MemoryFilePeak
{
public:
    MemoryFilePeak()
        : watcher_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), MemoryFileBytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~MemoryFilePeak() { Stop(); }
    long long Stop()
    {
        stop_ = true;
        if (watcher_.joinable())
            watcher_.join();
        return peak_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long long> peak_{0};
    std::thread watcher_;
};

// FILE.pdf -> FILE-007.pdf for sheet 7.
QString SheetFileName(const QString& file, int sheet)
{
    const QFileInfo info(file);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("pdf") : info.suffix();
    return info.dir().filePath(QStringLiteral("%1-%2.%3")
                                   .arg(info.completeBaseName())
                                   .arg(sheet, 3, 10, QLatin1Char('0'))
                                   .arg(suffix));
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

    QElapsedTimer phase;
    phase.start();
    auto form = std::make_unique<TKNE_MainForm>();
    form->commandLine = {QStringLiteral("-none")};
    form->show();
    while (!form->started && phase.elapsed() < 10000)
        QApplication::processEvents();
    const long long startMs = phase.restart();
    form->LoadMovie(book.movie, true);
    const long long openMs = phase.elapsed();
    if (form->frameCount <= 0) {
        std::fprintf(stderr, "kinemo_render_benchmark: %s did not open\n", qPrintable(book.movie));
        return 1;
    }
    SetUpBook(*form, book);
    // What the form does on its own after a change (the redraw timer's sheet) is not part of the run.
    QApplication::processEvents();
    form->TimerDrawCurrent->SetEnabled(false);

    const long residentBefore = ResidentKiB();
    MemoryFilePeak memoryFile;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = CpuMs();
    int stoppedAt = 0; // the sheet the run stopped at; 0: it printed or rendered every sheet
    QString stopReason;
    if (!book.printTo.isEmpty()) {
        // The print run writes each job to the printer's output file: once a job has taken its name, the
        // next job gets the next sheet's.
        TGmPrinter* printer = form->GmPreview->GmPrinter();
        int sheet = form->firstPrintPage;
        printer->SetOutputFileName(SheetFileName(book.printTo, sheet));
        QObject::connect(printer, &TGmPrinter::PagePrinted, [&](int page, int pages) {
            if (page == pages)
                printer->SetOutputFileName(SheetFileName(book.printTo, ++sheet));
        });
        form->ButtonPrintClick(form->ButtonPrint);
        const int wanted = form->lastPrintPage - form->firstPrintPage + 1;
        if (printer->RunJobsSent() != wanted) {
            stoppedAt = form->firstPrintPage + printer->RunJobsSent();
            stopReason = form->StatusBar->SimpleText();
            if (!printer->LastError().isEmpty())
                stopReason += QLatin1Char(' ') + printer->LastError();
        }
    } else {
        // What the print run does, without the printer.
        form->BeginSheetFrames(1, form->pageCount);
        for (int page = 1; page <= form->pageCount; ++page) {
            form->currentPage = page;
            if (!form->RenderCurrentPage()) {
                stoppedAt = page;
                stopReason = form->renderError;
                break;
            }
        }
        form->EndSheetFrames();
    }
    const double cpu = CpuMs() - cpuStart;
    const long long wallMs = wall.elapsed();
    const double memoryFileMiB = memoryFile.Stop() / (1024.0 * 1024.0);
    if (stoppedAt != 0) {
        std::printf("stopped sheet=%d of sheets=%d wall_ms=%lld reason=%s\n", stoppedAt, form->pageCount,
                    wallMs, qPrintable(stopReason));
        return 3;
    }
    std::printf("sheets=%d cards=%d wall_ms=%lld cpu_ms=%.0f resident_before_MiB=%.1f memfile_peak_MiB=%.1f "
                "start_ms=%lld open_ms=%lld\n",
                form->pageCount, form->totalCards, wallMs, cpu, residentBefore / 1024.0, memoryFileMiB,
                startMs, openMs);
    return 0;
}
