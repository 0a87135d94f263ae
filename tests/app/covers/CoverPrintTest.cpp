// A book with a cover card (text in a chosen font over a PNG picture) and a back
// card (text over a JPEG picture) printed through PRINT NOW to the test queue,
// and read back from the printed sheet.

#include "app/CardDrawing.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnVect.h"
#include "platform/preview/GmMessages.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/e2e/BusinessCardSheet.h"
#include "tests/e2e/PrintTestSupport.h"
#include "tests/platform/media/TestMovie.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QTest>
#include <QtMath>
#include <gtest/gtest.h>

using namespace kinemo::test;

namespace {

// Resolution used to rasterise the printed page. The px() conversion and the dots-per-metre set on
// the metrics device below both use it, so the measured ink and the expected font size are
// compared at the same scale.
constexpr int kDpi = 100;

// Result of one Count: the pixels of a box that match the picture's colour, out of all the pixels
// inspected.
struct Tally
{
    int picture = 0; // pixels close to the picture's colour
    int total = 0;
};

// Count visits every pixel of box, with both edges included, so a 10 by 10 box gives a total of
// 100. A pixel counts as picture when each channel differs from colour by less than 40. For
// example, a printed (230, 30, 30) read back as (215, 45, 20) still counts.
Tally Count(const QImage& page, const QRect& box, const QColor& colour)
{
    Tally t;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = page.pixelColor(x, y);
            ++t.total;
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++t.picture;
        }
    return t;
}

} // namespace

TEST(CoverPrint, CoverAndBackCardsPrintTheirTextsFontsAndPictures)
{
    QString why;
    // The returned folder is where the test queue writes its PDFs. When it is empty, the reason is
    // in why and the test skips instead of failing.
    const QString folder = StartTestPrinter(&why);
    if (folder.isEmpty())
        GTEST_SKIP() << "CUPS with the cups-pdf test queue is not available: " << why.toStdString();
    QStringList messages;
    // Every message the form would show is collected here, so the print can be checked to have
    // raised none. The hook is restored once printing is done.
    const TGmMessageHook previousHook =
        SetGmMessageHook([&messages](const QString&, const QString& text) { messages << text; });
    TDialogScript script([](const QString& failure) { ADD_FAILURE() << failure.toStdString(); });
    TKNE_MainForm form;
    form.commandLine = {QStringLiteral("-none")};
    form.show();
    // Waits up to 5 seconds for the form to finish starting before a movie is loaded into it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.started; }, 5000));
    const QString movie = SharedTestMovie("avi", 100);
    ASSERT_FALSE(movie.isEmpty());
    form.LoadMovie(movie, true);
    ASSERT_EQ(form.frameCount, 100);

    UseBusinessCardSheet(form, 2, 80);
    form.CheckBoxStacked->SetChecked(false);

    // Pictures of the cover and back cards, through the tabs' own controls.
    const QString pictures = QString::fromStdString(MakeTempFolder("cover-print")) + "/";
    // The 320 by 240 size is passed again to FitPictureBox below, so the box the test computes has
    // the same shape as the picture that is drawn.
    QImage picture(320, 240, QImage::Format_RGB888);
    picture.fill(QColor(230, 30, 30));
    ASSERT_TRUE(picture.save(pictures + "cover.png"));
    picture.fill(QColor(30, 60, 220));
    ASSERT_TRUE(picture.save(pictures + "back.jpg", nullptr, 95));
    form.FileDropperFrontImageDrop(nullptr, pictures + "cover.png");
    form.FileDropperBackImageDrop(nullptr, pictures + "back.jpg");
    ASSERT_FALSE(form.ImageEnVectFront->Bitmap().isNull());
    ASSERT_FALSE(form.ImageEnVectBack->Bitmap().isNull());

    // The script answers the font dialog that the cover button opens with this font. The expected
    // ink size is later taken from the memo's own font, so the check uses whatever font the memo
    // ended up with.
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSize(22);
    chosen.setBold(true);
    script.AnswerFont(chosen);
    form.ButtonFontCover->click();
    form.MemoCoverPage->SetText(QStringLiteral("OUR TRIP"));
    form.MemoEndPage->SetText(QStringLiteral("THE END"));
    form.CheckBoxPrintCoverPage->SetChecked(true);
    form.CheckBoxPrintEndPage->SetChecked(true);

    // Two copies of 1 + 80 + 1 cards: sheet 9 holds the first copy's back card
    // (second place) and the second copy's cover (third place). Only that sheet
    // prints, under a job name no other print test uses.
    form.acCheckGroupBoxLimitPrint->SetChecked(true);
    form.BMSpinEditStartPrintPage->SetValue(9);
    form.BMSpinEditEndPrintPage->SetValue(9);
    form.RecalcPrintInfo();
    // With 10 cards to a sheet, two copies of 82 cards make 164 cards, which needs 17 sheets.
    // Sheet 9 holds cards 80 to 89, so card 81 is in its second place and card 82 in its third.
    ASSERT_EQ(form.pageCount, 17);
    ASSERT_EQ(form.cards[81].special, VirtualCard::kBack);
    ASSERT_EQ(form.cards[82].special, VirtualCard::kCover);
    // An old file with this job's name is removed first, so WaitForPdf cannot return a leftover.
    // It is removed again at the end of the test.
    const QString job = QDir(folder).filePath(QStringLiteral("Kinemo_P009.pdf"));
    QFile::remove(job);

    form.ButtonPrint->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    SetGmMessageHook(previousHook);
    const QString pdf = WaitForPdf(folder, QStringLiteral("Kinemo_P009"));
    ASSERT_FALSE(pdf.isEmpty()) << "no Kinemo_P009.pdf in " << folder.toStdString();

    const QImage page = RasterisePdfPage(pdf, 1, kDpi);
    ASSERT_FALSE(page.isNull());
    // Positions count places from 0 on the sheet. Position % 2 gives the column and position / 2
    // gives the row, so 1 is the second place and 2 is the third.
    const struct
    {
        int position;
        QColor colour;
        TMemo* memo;
        const char* what;
    } cards[] = {{1, QColor(30, 60, 220), form.MemoEndPage, "back card"},
                 {2, QColor(230, 30, 30), form.MemoCoverPage, "cover card"}};
    // Converts drawing units at 2540 per inch to pixels at kDpi. For example, 10500 units become
    // about 413.4 px.
    auto px = [](double units) { return units / 2540.0 * kDpi; };
    for (const auto& c : cards) {
        SCOPED_TRACE(c.what);
        // Position 1 gives a cell at (10500, 1500) and position 2 gives one at (1000, 6600). Each
        // cell is 8900 by 5100 units.
        const double cellLeft = 1000 + 9500 * (c.position % 2), cellTop = 1500 + 5100 * (c.position / 2);
        CardGeometry g = CardBox(cellLeft, cellTop, cellLeft + 8900, cellTop + 5100, CardBoxOptions{});
        // After this call, L/T/R/B are used as the picture's box and L0/T0/R0/B0 as the wider area
        // searched for text ink.
        FitPictureBox(g, 320, 240);
        // Edges are rounded inward and then inset by 2 and 3 px, so the blurred border of the
        // picture is not counted.
        const QRect box(QPoint(qCeil(px(g.L)) + 2, qCeil(px(g.T)) + 2),
                        QPoint(qFloor(px(g.R)) - 3, qFloor(px(g.B)) - 3));
        // The picture fills its box; the text sits over its middle.
        const Tally whole = Count(page, box, c.colour);
        EXPECT_GT(whole.picture, whole.total * 6 / 10) << whole.picture << " of " << whole.total;
        // The top-left fifth of the box lies away from the centred text, so every pixel in it must
        // be the picture's colour.
        const QRect corner(box.topLeft(), QSize(box.width() / 5, box.height() / 5));
        const Tally top = Count(page, corner, c.colour);
        EXPECT_EQ(top.picture, top.total) << "the picture reaches the box's corner";

        // The text's ink has the size its font gives it at this resolution.
        const QRect cell(QPoint(qCeil(px(g.L0)) + 2, qCeil(px(g.T0)) + 2),
                         QPoint(qFloor(px(g.R0)) - 3, qFloor(px(g.B0)) - 3));
        // QRect |= grows ink to the bounding box of every dark pixel, meaning each channel is
        // below 60.
        QRect ink;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor p = page.pixelColor(x, y);
                if (p.red() < 60 && p.green() < 60 && p.blue() < 60)
                    ink |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(ink.isEmpty()) << "no text on the card";
        // A 1 by 1 image serves as the metrics device at kDpi, about 3937 dots per metre, so
        // QFontMetricsF measures the text at the rasterised page's resolution.
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(kDpi / 0.0254));
        device.setDotsPerMeterY(qRound(kDpi / 0.0254));
        const QRectF expected =
            QFontMetricsF(c.memo->Font()->ToQFont(), &device).tightBoundingRect(c.memo->Text());
        // The tolerances are 15% of the width and 20% of the height, each plus 2 px, to allow for
        // rasterisation and hinting.
        EXPECT_NEAR(ink.width(), expected.width(), expected.width() * 0.15 + 2);
        EXPECT_NEAR(ink.height(), expected.height(), expected.height() * 0.2 + 2);
        EXPECT_NEAR(ink.center().x(), (px(g.L) + px(g.R)) / 2, 4) << "centred";
    }
    QFile::remove(job);
}
