/*
 * Tests of the image and media widgets: TIEBitmap's 24-bit storage and copying, FitZoom's choice
 * of scale, TImageEnView's clearing, flipping and relay of DirectShow notifications, and
 * TFileDropper's filtering of dropped URLs. The movie test drives the player through the view and
 * reads frame numbers from the pictures it receives. It therefore depends on the test-movie
 * helpers and on a running event loop.
 */
#include "platform/image/IEBitmap.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/IEDirectShow.h"
#include "platform/widgets/FileDropper.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/platform/media/TestMovie.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

TEST(IEBitmap, StaysTwentyFourBitWhateverItIsGiven)
{
    QImage argb(5, 3, QImage::Format_ARGB32);
    argb.fill(QColor(10, 20, 30));
    argb.setPixelColor(4, 2, QColor(200, 100, 50));
    TIEBitmap bitmap;
    EXPECT_TRUE(bitmap.IsEmpty());
    // Assigning an ARGB picture converts it to RGB888, dropping the alpha.
    bitmap.Assign(argb);
    EXPECT_EQ(bitmap.Image().format(), QImage::Format_RGB888);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.Pixel(4, 2), QColor(200, 100, 50));
    const uchar* row = bitmap.ScanLine(2);
    ASSERT_NE(row, nullptr);
    // Pixel 4 of row 2 starts at byte 4*3 = 12, at three bytes a pixel.
    EXPECT_EQ(row[12], 200); // bytes R, G, B
    EXPECT_EQ(row[13], 100);
    EXPECT_EQ(row[14], 50);
    // Row 3 is past the last of three rows and column 5 past the last of five, so both read as
    // nothing.
    EXPECT_EQ(bitmap.ScanLine(3), nullptr);
    EXPECT_FALSE(bitmap.Pixel(5, 0).isValid());

    TIEBitmap copy;
    copy.Assign(bitmap);
    bitmap.SetPixel(0, 0, Qt::white);
    // Assign copied the pixels, so writing to the source leaves the copy as it was.
    EXPECT_EQ(copy.Pixel(0, 0), QColor(10, 20, 30)); // a copy, not a view

    // A zero width or height leaves the bitmap empty, whatever the other side is.
    bitmap.Allocate(0, 10);
    EXPECT_TRUE(bitmap.IsEmpty());
    bitmap.Allocate(2, 2, Qt::red);
    EXPECT_EQ(bitmap.Pixel(1, 1), QColor(Qt::red));
}

TEST(ImageEnView, FitZoomKeepsTheShapeAndHonoursStretchAndShrink)
{
    struct Case
    {
        QSize image, view;
        bool stretch, shrink;
        double zoom;
    };
    // The expected zoom is the smaller of the width and height ratios. It rises above 1 only with
    // stretch and falls below 1 only with shrink. So 320x240 in 640x480 gives min(2, 2) = 2,
    // 640x480 in 320x400 gives min(0.5, 0.83) = 0.5, and an empty image or view gives 1.
    const Case cases[] = {
        {{320, 240}, {640, 240}, true, true, 1.0},  {{320, 240}, {640, 480}, true, true, 2.0},
        {{320, 240}, {640, 480}, false, true, 1.0}, {{640, 480}, {320, 400}, true, true, 0.5},
        {{640, 480}, {320, 400}, true, false, 1.0}, {{100, 50}, {100, 50}, false, false, 1.0},
        {{0, 0}, {100, 100}, true, true, 1.0},      {{100, 100}, {0, 100}, true, true, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FitZoom(c.image, c.view, c.stretch, c.shrink), c.zoom)
            << c.image.width() << "x" << c.image.height() << " in " << c.view.width() << "x"
            << c.view.height();
}

TEST(ImageEnView, ClearPaintsThePictureInTheBackgroundColour)
{
    TImageEnView view;
    view.resize(200, 100);
    view.SetBackground(QColor(1, 2, 3));
    view.SetAutoFit(true);
    view.SetAutoShrink(true);
    view.IEBitmap()->Allocate(400, 100, Qt::white);
    // Zoom reads in percent: the 400-wide picture fitted to the 200-wide view is 50.
    EXPECT_DOUBLE_EQ(view.Zoom(), 50.0);
    // Clear keeps the bitmap's size and fills it with the background colour.
    view.Clear();
    EXPECT_EQ(view.IEBitmap()->Width(), 400);
    EXPECT_EQ(view.IEBitmap()->Pixel(399, 99), QColor(1, 2, 3));
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(1, 2, 3));

    view.IEBitmap()->SetPixel(0, 0, Qt::white);
    // A vertical flip moves row 0 to row 99 of the 100-row bitmap and keeps the RGB888 format.
    view.Proc().Flip(fdVertical);
    EXPECT_EQ(view.IEBitmap()->Pixel(0, 99), QColor(Qt::white));
    EXPECT_EQ(view.IEBitmap()->Image().format(), QImage::Format_RGB888);
}

TEST(ImageEnView, MovieNotificationsReachTheViewsHandlers)
{
    // Thirty frames, numbered 0 to 29.
    const QString file = kinemo::test::SharedTestMovie("avi", 30);
    ASSERT_FALSE(file.isEmpty());
    TImageEnView view;
    EXPECT_EQ(view.IOParams().Width, 0);
    TIEDirectShow* player = view.DShowParams();
    // The view hands out the same player object on each call.
    EXPECT_EQ(view.DShowParams(), player);
    int newFrames = 0, events = 0;
    // Each new-frame notification copies the grabbed sample into the view's bitmap, so the bitmap
    // shows the latest frame delivered.
    QObject::connect(&view, &TImageEnView::OnDShowNewFrame, [&](QObject* sender) {
        EXPECT_EQ(sender, &view);
        QImage frame;
        ASSERT_TRUE(player->GetSample(frame));
        view.IEBitmap()->Assign(frame);
        view.Update();
        ++newFrames;
    });
    QObject::connect(&view, &TImageEnView::OnDShowEvent, [&](QObject* sender) {
        EXPECT_EQ(sender, &view);
        // Only completion events are counted.
        events += player->GetEventCode() == TIEDirectShow::ecComplete;
    });
    player->SetFileInput(file);
    player->SetEnableSampleGrabber(true);
    player->SetTimeFormat(tfFrame);
    player->Connect();
    // Connecting reads the movie's size into the view's IO parameters.
    EXPECT_EQ(view.IOParams().Width, 320);
    EXPECT_EQ(view.IOParams().Height, 240);
    // With the frame time format, seeking to 17 should deliver frame 17.
    player->Seek(17);
    // qWaitFor runs the event loop, which lets the notifications arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return newFrames > 0; }, 5000));
    EXPECT_EQ(kinemo::test::ReadFrameNumber(view.IEBitmap()->Image()), 17);
    player->Seek(27);
    // Plays from 27 to the end; at completion the bitmap should hold the last frame, 29.
    player->Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events > 0; }, 5000));
    EXPECT_EQ(kinemo::test::ReadFrameNumber(view.IEBitmap()->Image()), 29);
}

namespace {

// Drags `urls` over the site and drops them there, as the window system would.
bool DropOn(QWidget& site, const QList<QUrl>& urls)
{
    // The data outlives both events, which only point at it.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&site, &enter);
    // A widget that refuses the enter gets no drop, as with a real drag.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&site, &drop);
    return drop.isAccepted();
}

} // namespace

TEST(FileDropper, ReportsEachDroppedFileAndFoldersOnlyWhenAllowed)
{
    // Two empty files: a.avi, and an INI file with an upper-case extension.
    const QDir folder(QString::fromStdString(kinemo::test::MakeTempFolder("drops")));
    const QString a = folder.filePath("a.avi"), b = folder.filePath("project.INI");
    for (const QString& name : {a, b}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QWidget site;
    TFileDropper dropper(&site);
    EXPECT_FALSE(dropper.AllowDir());
    QStringList dropped;
    QObject::connect(&dropper, &TFileDropper::OnDrop, [&](QObject* sender, const QString& file) {
        EXPECT_EQ(sender, &dropper);
        dropped << file;
    });
    dropper.SetDropSite(&site);
    EXPECT_TRUE(site.acceptDrops());

    // A local file, a web URL, the folder itself and another file, in that order.
    const QList<QUrl> urls = {QUrl::fromLocalFile(a), QUrl("https://example.org/movie.avi"),
                              QUrl::fromLocalFile(folder.path()), QUrl::fromLocalFile(b)};
    EXPECT_TRUE(DropOn(site, urls));
    // The web URL is skipped, and so is the folder while folders are not allowed; the rest keep
    // their order.
    EXPECT_EQ(dropped, QStringList({a, b}));

    dropped.clear();
    // With nothing left to report, the drop is refused.
    EXPECT_FALSE(DropOn(site, {QUrl::fromLocalFile(folder.path())}));
    EXPECT_TRUE(dropped.isEmpty());

    dropper.SetAllowDir(true);
    EXPECT_TRUE(DropOn(site, urls));
    // Once folders are allowed, the folder is reported in its place between the two files.
    EXPECT_EQ(dropped, QStringList({a, folder.path(), b}));

    dropped.clear();
    EXPECT_FALSE(DropOn(site, {QUrl("https://example.org/movie.avi")}));
    QMimeData text;
    text.setText("a.avi");
    // Plain text without URLs is refused at drag enter.
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&site, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(dropped.isEmpty());
}
