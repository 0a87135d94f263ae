#pragma once

#include "app/CardDrawing.h"
#include "app/KNE_MainFormUnit.h"
#include "platform/image/ImageEnView.h"
#include "platform/media/IEDirectShow.h"
#include "platform/preview/GmMessages.h"
#include "platform/vcl/Graphics.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/platform/media/TestMovie.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using kinemo::test::ReadFrameNumber;
using kinemo::test::SharedTestMovie;

class PrintingForm : public TKNE_MainForm
{
public:
    int wizardShown = 0;
    void ShowWizard() override { ++wizardShown; }

    // Runs before each frame that a render reads ahead from the movie.
    std::function<void(int frame)> beforeReadingFrame;
    kinemo::media::TPicture ReadMovieFrame(int frame, int next) override
    {
        if (beforeReadingFrame)
            beforeReadingFrame(frame);
        return TKNE_MainForm::ReadMovieFrame(frame, next);
    }
};

inline std::vector<const TGmDrawObject*> ObjectsOf(const TGmPage& page, TGmObjectKind kind,
                                                   bool printable = true)
{
    std::vector<const TGmDrawObject*> found;
    for (const TGmDrawObject& object : page.Objects)
        if (object.Kind == kind && (!printable || !object.PreviewOnly))
            found.push_back(&object);
    return found;
}

inline void ExpectRect(const TGmDrawObject& o, double l, double t, double r, double b)
{
    EXPECT_NEAR(o.X1(gmUnits), l, 1e-6);
    EXPECT_NEAR(o.Y1(gmUnits), t, 1e-6);
    EXPECT_NEAR(o.X2(gmUnits), r, 1e-6);
    EXPECT_NEAR(o.Y2(gmUnits), b, 1e-6);
}

inline TGmValueRect UnitsRect(double l, double t, double r, double b)
{
    TGmValueRect rect;
    rect.Left = TGmValue(l, gmUnits);
    rect.Top = TGmValue(t, gmUnits);
    rect.Right = TGmValue(r, gmUnits);
    rect.Bottom = TGmValue(b, gmUnits);
    return rect;
}

// The main window with its print queue turned into a PDF file, and a business-card sheet of the test
// movie's frames. Prompts go to `script` unless a test runs in real windows (answered by the display).
class PrintingFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        form.commandLine = {QStringLiteral("-none")};
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.started; }, 5000));
        output = QDir(QString::fromStdString(kinemo::test::MakeTempFolder("jobs"))).filePath("job.pdf");
        printer()->SetOutputFileName(output);
        QObject::connect(printer(), &TGmPrinter::PagePrinted, [this](int, int) {
            jobs << printer()->Title();
            picturesPerJob << int(ObjectsOf(form.GmPreview->GetCurrentPage(), TGmObjectKind::Picture).size());
        });
    }

    TGmPrinter* printer() { return form.GmPreview->GmPrinter(); }

    // Clicks every command that draws or prints in the middle of the redraw timer's render of sheet 2,
    // which shows no CANCEL, and waits for that render to end; true when the clicks were made.
    bool ClickCommandsDuringTheTimersRender(const std::function<void(QAbstractButton*)>& click)
    {
        // The hook stays installed after this returns: what it uses must live as long.
        auto clicked = std::make_shared<bool>(false);
        AfterEachCard([this, clicked, click](int n) {
            if (n != 2 || *clicked || !form.renderingPage)
                return;
            *clicked = true;
            for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
                     form.ButtonPreview, form.ButtonPrint, form.ButtonPrintTestPage2,
                     form.ButtonPrintTestPage1, form.ButtonPrintCurrent})
                click(button);
        });
        form.needsRedraw = true;
        form.ShowPage(2);
        const bool rendered =
            QTest::qWaitFor([&] { return Status() == QLatin1String("Previewed Page #2."); }, 30000);
        return rendered && *clicked;
    }
    QString Status() const { return form.StatusBar->SimpleText(); }
    const TGmPage& Sheet() const { return form.GmPreview->Pages().front(); }

    // 89 x 51 mm cards, 2 across and 5 down, from 10 mm left and 15 mm top of an A4 sheet;
    // `frames` cards of the 120-frame test movie, one copy.
    void SetUpBusinessCards(int frames = 40, bool stacked = true, QString movie = {})
    {
        if (movie.isEmpty())
            movie = SharedTestMovie("avi", 120);
        ASSERT_FALSE(movie.isEmpty());
        form.LoadMovie(movie, true);
        form.ComboBoxUnits->SetItemIndex(2);
        form.ComboBoxPageSize->SetItemIndex(1);
        form.ComboBoxPageOrientation->SetItemIndex(0);
        const struct
        {
            TBMSpinEdit* spin;
            double value;
        } values[] = {{form.BMSpinEditLabelWidth, 89},
                      {form.BMSpinEditLabelHeight, 51},
                      {form.BMSpinEditSpaceH, 95},
                      {form.BMSpinEditSpaceV, 51},
                      {form.BMSpinEditCountH, 2},
                      {form.BMSpinEditCountV, 5},
                      {form.BMSpinEditOffsetX, 10},
                      {form.BMSpinEditOffsetY, 15},
                      {form.BMSpinEditCopies, 1},
                      {form.BMSpinEditEndFrame, 99},
                      {form.BMSpinEditPrintFrames, double(frames)}};
        for (const auto& v : values)
            v.spin->SetValue(v.value);
        form.RadioButtonPrintCustomFrameCount->SetChecked(true);
        form.CheckBoxStacked->SetChecked(stacked);
        form.RecalcPrintInfo();
        ASSERT_EQ(form.labelsPerPage, 10);
        ASSERT_EQ(form.frameWidth, 320);
    }

    // Runs `action` after every drawn card, around the form's own drawing.
    void AfterEachCard(std::function<void(int labelNum)> action)
    {
        auto draw = form.GmLabelPrinter->OnDrawLabel;
        form.GmLabelPrinter->OnDrawLabel = [draw, action](QObject* s, int n, const TGmValueRect& r,
                                                          TGmCanvas* c) {
            draw(s, n, r, c);
            action(n);
        };
    }

    PrintingForm form;
    QString output;
    QStringList jobs;
    QList<int> picturesPerJob;
};
