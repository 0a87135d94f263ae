// The preview in a real window: a sheet drawn card by card is shown as it builds up, without painting the
// page once for every card, and what was drawn last is always shown.

#include "platform/preview/GmPreview.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Counts the page view's paints and notes how many cards the page held at the last one.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(TGmPreview& preview) : preview_(preview)
    {
        preview.widget()->installEventFilter(this);
    }
    int paints = 0;
    size_t objectsAtLastPaint = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            objectsAtLastPaint = preview_.GetCurrentPage().Objects.size();
        }
        return false;
    }

private:
    TGmPreview& preview_;
};

TEST(PreviewOnDisplay, ASheetDrawnCardByCardIsShownAsItBuildsUpAndWhenItEnds)
{
    TGmPreview preview;
    preview.resize(600, 800);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QTest::qWait(100);
    PaintCounter counter(preview);

    // 200 cards, each ending its own update and letting the event loop run, as a sheet is drawn.
    constexpr int kCards = 200;
    QElapsedTimer drawing;
    drawing.start();
    preview.BeginUpdate();
    for (int card = 0; card < kCards; ++card) {
        preview.BeginUpdate();
        preview.Canvas()->Rectangle(0.1 * (card % 20), 0.1 * (card / 20), 0.1 * (card % 20) + 0.08,
                                    0.1 * (card / 20) + 0.08, gmInches);
        preview.EndUpdate();
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
    preview.EndUpdate();
    const qint64 elapsed = drawing.elapsed();

    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.objectsAtLastPaint == size_t(kCards); }, 5000))
        << "the finished sheet was never painted; last paint showed " << counter.objectsAtLastPaint;
    EXPECT_GE(counter.paints, 2) << "the sheet was not shown while it built up";
    // About one paint every 40 ms while drawing, and the last one.
    EXPECT_LE(counter.paints, elapsed / 40 + 3) << elapsed << " ms";
    EXPECT_LT(counter.paints, kCards / 2);
}

} // namespace
