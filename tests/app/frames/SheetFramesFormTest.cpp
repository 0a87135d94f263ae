// Print runs and sheet renders of the main window reading their frames ahead: each frame once, in
// ascending order, and every card showing its own frame (or none), never another.

#include "app/CardDrawing.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnVect.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/SmallDisk.h"
#include "tests/e2e/BusinessCardSheet.h"
#include "tests/platform/media/TestMovie.h"

#include <QDir>
#include <QMap>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using kinemo::test::FolderFiles;
using kinemo::test::LookAtFiles;
using kinemo::test::MakeTempFolder;
using kinemo::test::MakeTestMovie;
using kinemo::test::ReadFrameNumber;
using kinemo::test::TSmallDisk;

namespace {

constexpr int kFrames = 200;

// A movie as people make them: a keyframe every 250 frames, B-frames; small frames keep it quick.
QString Gop250Movie(const QString& extension)
{
    static QMap<QString, QString> made;
    if (!made.contains(extension)) {
        const QString path = QDir(QString::fromStdString(MakeTempFolder("movies")))
                                 .filePath(QStringLiteral("gop250.") + extension);
        made[extension] = MakeTestMovie(path, kFrames, "160x120", 250) ? path : QString();
    }
    return made[extension];
}

class RecordingForm : public TKNE_MainForm
{
public:
    std::vector<int> read;
    std::set<int> failing;
    std::function<void()> onRead;
    kinemo::media::TPicture ReadMovieFrame(int frame, int next) override
    {
        read.push_back(frame);
        if (onRead)
            onRead();
        return failing.count(frame) ? kinemo::media::TPicture() : TKNE_MainForm::ReadMovieFrame(frame, next);
    }
};

std::vector<const TGmDrawObject*> Pictures(const TGmPage& page)
{
    std::vector<const TGmDrawObject*> found;
    for (const TGmDrawObject& object : page.Objects)
        if (object.Kind == TGmObjectKind::Picture)
            found.push_back(&object);
    return found;
}

class SheetFramesForm : public testing::TestWithParam<std::tuple<const char*, qsizetype>>
{
protected:
    void SetUp() override
    {
        form.commandLine = {QStringLiteral("-none")};
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.started; }, 5000));
        form.GmPreview->GmPrinter()->SetOutputFileName(
            QDir(QString::fromStdString(MakeTempFolder("jobs"))).filePath("job.pdf"));
        QObject::connect(form.GmPreview->GmPrinter(), &TGmPrinter::PagePrinted, [this](int, int) {
            std::vector<int> shown;
            for (const TGmDrawObject* picture : Pictures(form.GmPreview->GetCurrentPage()))
                shown.push_back(ReadFrameNumber(picture->PictureToPaint()));
            printedSheets.push_back(shown);
            readBeforeSheet.push_back(int(form.read.size()));
        });
    }

    void OpenBook(const QString& extension, double copies, double cards, bool stacked)
    {
        const QString movie = Gop250Movie(extension);
        ASSERT_FALSE(movie.isEmpty());
        form.LoadMovie(movie, true);
        ASSERT_EQ(form.frameCount, kFrames);
        kinemo::test::UseBusinessCardSheet(form, copies, cards);
        form.CheckBoxStacked->SetChecked(stacked);
        form.RecalcPrintInfo();
        ASSERT_EQ(form.labelsPerPage, 10);
        // Whatever the redraw timer read for the sheet on show is not part of what a test looks at.
        QTest::qWait(150);
        form.read.clear();
    }

    // The frames the cards of a sheet show, in drawing order; -1 for a position without a frame card.
    std::vector<int> FramesOfSheet(int page) const
    {
        std::vector<int> frames;
        for (int p = (page - 1) * form.labelsPerPage; p < page * form.labelsPerPage; ++p) {
            const VirtualCard& card = form.cards[size_t(p)];
            if (card.frameSlot != -1)
                frames.push_back(CardFrameNumber(form.startFrame, card.frameSlot, form.frameStep));
        }
        return frames;
    }
    std::vector<int> FramesOfRun() const
    {
        std::set<int> all;
        for (int page = 1; page <= form.pageCount; ++page)
            for (int frame : FramesOfSheet(page))
                all.insert(frame);
        return {all.begin(), all.end()};
    }

    TDialogScript script{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    RecordingForm form;
    std::vector<std::vector<int>> printedSheets;
    std::vector<int> readBeforeSheet;
};

// The reported books in small: stacked copies make every sheet jump across the whole range.
TEST_P(SheetFramesForm, StackedPrintRunReadsEachFrameOnceAscendingAndEverySheetShowsItsFrames)
{
    const auto [extension, memoryBytes] = GetParam();
    form.sheetFramesMemoryBytes = memoryBytes;
    // A machine with memory to spare: what does not fit the memory cap goes to the file in memory.
    form.availableMemoryBytes = [] { return qint64(64) << 30; };
    int mostInFile = 0, mostInMemoryFile = 0;
    form.onRead = [&] {
        if (form.sheetFrames) {
            mostInFile = std::max(mostInFile, form.sheetFrames->Store().FramesInFile());
            mostInMemoryFile = std::max(mostInMemoryFile, form.sheetFrames->Store().FramesInMemoryFile());
        }
    };
    OpenBook(extension, 4, 40, true);
    ASSERT_GE(form.pageCount, 16);
    form.ButtonPrint->click();

    EXPECT_EQ(mostInFile, 0);
    EXPECT_EQ(mostInMemoryFile > 0, memoryBytes == 0);
    EXPECT_EQ(form.read, FramesOfRun());
    ASSERT_EQ(int(printedSheets.size()), form.pageCount);
    for (int page = 1; page <= form.pageCount; ++page)
        EXPECT_EQ(printedSheets[size_t(page - 1)], FramesOfSheet(page)) << "sheet " << page;
    EXPECT_EQ(form.sheetFrames, nullptr);
}

INSTANTIATE_TEST_SUITE_P(MoviesAndMemory, SheetFramesForm,
                         testing::Combine(testing::Values("avi", "mpg"),
                                          testing::Values(TFrameStore::kDefaultMemoryBytes, qsizetype(0))));

class SheetFramesAvi : public SheetFramesForm
{
};

TEST_F(SheetFramesAvi, SequentialRunReadsEachSheetsFramesJustBeforeThatSheet)
{
    OpenBook("avi", 1, 60, false);
    ASSERT_EQ(form.pageCount, 6);
    form.ButtonPrint->click();
    ASSERT_EQ(printedSheets.size(), 6u);
    for (int page = 1; page <= 6; ++page) {
        EXPECT_EQ(readBeforeSheet[size_t(page - 1)], page * 10) << page;
        EXPECT_EQ(printedSheets[size_t(page - 1)], FramesOfSheet(page)) << page;
    }
    EXPECT_TRUE(std::is_sorted(form.read.begin(), form.read.end()));
}

// The cache folder on a disk far too small for the run's frames: the spill file stays within its bound, a
// quarter of the free space, all along, and the frames that did not fit are drawn by seeking, every card
// still showing its own frame.
TEST_F(SheetFramesAvi, OnASmallDiskTheSpillStaysWithinItsBoundAndEveryCardShowsItsFrame)
{
    OpenBook("avi", 4, 40, true);
    TSmallDisk disk(2 * 1024 * 1024);
    const qint64 bound = disk.Mounted() ? disk.Bytes() / 4 : disk.Bytes();
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(disk.Folder()));
    form.sheetFramesMemoryBytes = 0;
    // Nor memory to spare: the frames go to the disk, as they always did.
    form.availableMemoryBytes = [] { return qint64(0); };
    FolderFiles most;
    int mostInFile = 0;
    form.onRead = [&] {
        const FolderFiles now = LookAtFiles(disk.Folder());
        most.largestSize = std::max(most.largestSize, now.largestSize);
        most.largestOnDisk = std::max(most.largestOnDisk, now.largestOnDisk);
        if (form.sheetFrames)
            mostInFile = std::max(mostInFile, form.sheetFrames->Store().FramesInFile());
    };
    form.ButtonPrint->click();
    qputenv("XDG_CACHE_HOME", cacheHome);

    EXPECT_EQ(form.read, FramesOfRun());
    ASSERT_EQ(int(printedSheets.size()), form.pageCount);
    for (int page = 1; page <= form.pageCount; ++page)
        EXPECT_EQ(printedSheets[size_t(page - 1)], FramesOfSheet(page)) << "sheet " << page;
    // Kept as the decoder's 4:2:0 planes: half the bytes of RGB, twice the frames in the bound.
    const qint64 frameBytes = 160 * 120 * 3 / 2;
    EXPECT_GE(most.largestSize, frameBytes);
    EXPECT_LE(most.largestSize, bound);
    EXPECT_LE(most.largestOnDisk, bound);
    EXPECT_LT(bound, qint64(FramesOfRun().size()) * frameBytes);
    EXPECT_EQ(mostInFile, bound / frameBytes);
    EXPECT_EQ(LookAtFiles(disk.Folder()).count, 0);
}

// Every sheet refreshes the cover taken from the start frame; a run does not seek back to it for each sheet
// (the decoder would start over from there for the next sheet's frames), yet the cover follows the start
// frame and a picture put in its place.
TEST_F(SheetFramesAvi, CoverFromTheStartFrameIsTakenOnceAndFollowsChanges)
{
    OpenBook("avi", 1, 60, false);
    form.CheckBoxPrintCoverPage->SetChecked(true);
    form.CheckBoxUseFirstFrameAsCover->SetChecked(true);
    form.BMSpinEditStartFrame->SetValue(5);
    form.RecalcPrintInfo();
    form.currentPage = 1;
    ASSERT_TRUE(form.RenderCurrentPage());
    EXPECT_EQ(ReadFrameNumber(form.ImageEnVectFront->Bitmap()), 5);
    const qint64 cover = form.ImageEnVectFront->Bitmap().cacheKey();

    form.read.clear();
    form.ButtonPrint->click();
    ASSERT_EQ(int(printedSheets.size()), form.pageCount);
    EXPECT_TRUE(std::is_sorted(form.read.begin(), form.read.end()));
    EXPECT_EQ(form.ImageEnVectFront->Bitmap().cacheKey(), cover);

    form.BMSpinEditStartFrame->SetValue(9);
    form.RecalcPrintInfo();
    ASSERT_TRUE(form.RenderCurrentPage());
    EXPECT_EQ(ReadFrameNumber(form.ImageEnVectFront->Bitmap()), 9);

    QImage drawn(32, 24, QImage::Format_RGB888);
    drawn.fill(Qt::red);
    const QString file = QDir(QString::fromStdString(MakeTempFolder("cover"))).filePath("cover.png");
    ASSERT_TRUE(drawn.save(file));
    form.FileDropperFrontImageDrop(nullptr, file);
    ASSERT_EQ(form.ImageEnVectFront->Bitmap().size(), QSize(32, 24));
    ASSERT_TRUE(form.RenderCurrentPage());
    EXPECT_EQ(ReadFrameNumber(form.ImageEnVectFront->Bitmap()), 9);
}

TEST_F(SheetFramesAvi, AFrameThatCannotBeDecodedStopsTheSheetAtItsFirstCard)
{
    OpenBook("avi", 4, 40, true);
    const std::vector<int> sheet = FramesOfSheet(2);
    const int broken = sheet.back();
    form.failing = {broken};
    form.currentPage = 2;
    form.ButtonPreview->click();
    // Never another frame in its place: the cards before it show their own frames, none after it.
    const std::vector<int> expected(sheet.begin(), std::find(sheet.begin(), sheet.end(), broken));
    ASSERT_FALSE(expected.empty());
    std::vector<int> shown;
    for (const TGmDrawObject* picture : Pictures(form.GmPreview->GetCurrentPage()))
        shown.push_back(ReadFrameNumber(picture->PictureToPaint()));
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(form.renderError.startsWith(QStringLiteral("Frame %1 ").arg(broken)))
        << form.renderError.toStdString();
}

TEST_F(SheetFramesAvi, PreviewOfOneSheetReadsItsFramesAscendingAndTurnsTheBindingSide)
{
    OpenBook("avi", 4, 40, true);
    form.CheckBoxFlipForBinding->SetChecked(true);
    form.read.clear();
    form.currentPage = 3;
    form.ButtonPreview->click();
    std::vector<int> expected = FramesOfSheet(3);
    std::set<int> distinct(expected.begin(), expected.end());
    EXPECT_EQ(form.read, std::vector<int>(distinct.begin(), distinct.end()));

    const auto pictures = Pictures(form.GmPreview->GetCurrentPage());
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The right-hand column lies past the middle of the page: turned by 180 degrees.
        const QImage picture = pictures[i]->PictureToPaint();
        EXPECT_EQ(ReadFrameNumber(i % 2 ? picture.mirrored(true, true) : picture), expected[i]) << i;
    }
    EXPECT_EQ(form.sheetFrames, nullptr);
}

} // namespace
