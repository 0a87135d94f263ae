// The card-stock templates and the sample project that the program folder ships. They are written
// by the program itself: run this executable once with --gtest_also_run_disabled_tests
// --gtest_filter='*WriteShippedFiles' (after the sample movie was built) to write them again.

#include "app/KNE_MainFormFiles.h"
#include "tests/app/files/FilesTestSupport.h"

#include <QDirIterator>

using namespace files_test;

namespace {

// Templates and the sample project are read from and written to the resources folder of the source
// tree, not to a build or temporary folder.
const QString kSource = QStringLiteral(KINEMO_SOURCE_DIR) + QStringLiteral("/resources/");

// One sheet layout. Lengths are in the unit chosen by units, and the pitch is the step from one
// card's edge to the next. Because each pitch here equals the card size, neighbouring cards touch.
// paperWidth and paperHeight are only used by the margin checks; ApplyStock never sets them on the
// form.
struct Stock
{
    const char* name;
    int across, down;
    double width, height, offsetX, offsetY, pitchX, pitchY;
    int paper; // position in the paper-size list: 1 A4, 7 Letter
    int units; // 2 millimetres, 4 inches
    double paperWidth, paperHeight;
};

// Ordinary perforated business-card sheets: the cards touch, the margins are equal.
const Stock kStocks[] = {
    {"Business Card 3.5 x 2 in - Letter 2 x 5", 2, 5, 3.5, 2.0, 0.75, 0.5, 3.5, 2.0, 7, 4, 8.5, 11.0},
    {"Business Card 85 x 55 mm - A4 2 x 5", 2, 5, 85.0, 55.0, 20.0, 11.0, 85.0, 55.0, 1, 2, 210.0, 297.0},
    {"Business Card 85 x 54 mm - A4 2 x 5", 2, 5, 85.0, 54.0, 20.0, 13.5, 85.0, 54.0, 1, 2, 210.0, 297.0},
    {"Business Card 3.5 x 2 in - A4 2 x 5", 2, 5, 3.5, 2.0, 0.634, 0.846, 3.5, 2.0, 1, 4, 8.268, 11.693},
};

const char* const kSampleProject = "Sample Flip Book";
const char* const kSampleTemplate = "Business Card 3.5 x 2 in - Letter 2 x 5";

// Fills every card-stock control from s. Corner radius, page extent and custom paper size are set
// to zero, so a template saved afterwards holds only the values in s.
void ApplyStock(TKNE_MainForm& form, const Stock& s)
{
    form.ComboBoxUnits->SetItemIndex(s.units);
    form.ComboBoxPageSize->SetItemIndex(s.paper);
    form.ComboBoxPageOrientation->SetItemIndex(0);
    form.ComboBoxLabelShape->SetItemIndex(0);
    form.BMSpinEditCountH->SetValue(s.across);
    form.BMSpinEditCountV->SetValue(s.down);
    form.BMSpinEditLabelWidth->SetValue(s.width);
    form.BMSpinEditLabelHeight->SetValue(s.height);
    form.BMSpinEditOffsetX->SetValue(s.offsetX);
    form.BMSpinEditOffsetY->SetValue(s.offsetY);
    form.BMSpinEditSpaceH->SetValue(s.pitchX);
    form.BMSpinEditSpaceV->SetValue(s.pitchY);
    form.BMSpinEditCornerRadius->SetValue(0);
    form.BMSpinEditPageExtent->SetValue(0);
    form.BMSpinEditPaperWidth->SetValue(0);
    form.BMSpinEditPaperHeight->SetValue(0);
}

} // namespace

// The DISABLED_ prefix keeps gtest from running this test unless asked, because it overwrites the
// shipped files in the source tree.
TEST_F(FilesFixture, DISABLED_WriteShippedFiles)
{
    const QString stocks = kSource + QStringLiteral("CardStockTemplates/");
    for (const Stock& s : kStocks) {
        ApplyStock(*form, s);
        form->SaveCardStockTemplate(stocks + QString::fromLatin1(s.name) + QStringLiteral(".ini"));
    }

    // The sample flip book: the sample movie beside the project, forty cards with a cover and a back.
    const QString movie = QStringLiteral(KINEMO_PROGRAM_DIR "/Projects/Sample.avi");
    // Stops before anything is saved, so no project is written that names a missing movie.
    ASSERT_TRUE(QFile::exists(movie)) << "build the program first";
    // The template list now comes from the files just written, so the project names a template
    // that is shipped.
    form->templatesDir = stocks;
    form->RefreshTemplateList();
    form->ComboBoxCardStockTemplate->SetText(QString::fromLatin1(kSampleTemplate));
    form->ComboBoxCardStockTemplateSelect(form.get());
    form->LoadMovie(movie, true);
    // Forty printed frames are spread over the whole range from frame 0 to the last frame.
    ASSERT_GT(form->frameCount, 100);
    form->BMSpinEditStartFrame->SetValue(0);
    form->BMSpinEditEndFrame->SetValue(form->frameCount - 1);
    form->BMSpinEditMovieSlider->SetValue(0);
    form->RadioButtonPrintCustomFrameCount->SetChecked(true);
    form->BMSpinEditPrintFrames->SetValue(40);
    form->CheckBoxPrintCoverPage->SetChecked(true);
    form->CheckBoxPrintEndPage->SetChecked(true);
    form->CheckBoxPrintCrops->SetChecked(true);
    form->PageControl->SetActivePage(form->TabSheetPrintOptions);
    // Replaces the movie path with the bare file name, so the saved project looks for the movie
    // beside itself.
    form->EditMovieFileName->SetText(QStringLiteral("Sample.avi"));
    form->SaveProject(kSource + QStringLiteral("Projects/") + QString::fromLatin1(kSampleProject) +
                      QStringLiteral(".ini"));
}

TEST_F(FilesFixture, ShippedTemplatesAreRealBusinessCardSheets)
{
    const QString stocks = kSource + QStringLiteral("CardStockTemplates/");
    form->templatesDir = stocks;
    form->RefreshTemplateList();
    const QStringList listed = form->ComboBoxCardStockTemplate->Items()->ToStringList();
    for (const Stock& s : kStocks) {
        SCOPED_TRACE(s.name);
        const QString name = QString::fromLatin1(s.name);
        EXPECT_TRUE(listed.contains(name));
        const QString file = stocks + name + QStringLiteral(".ini");
        const QByteArray shipped = ReadAll(file);
        ASSERT_FALSE(shipped.isEmpty());

        // Loads deliberately different values first (1 x 1 cards, paper 3, units 3), so each
        // checked field proves the template set it rather than keeping what ApplyStock left.
        ApplyStock(*form, Stock{"", 1, 1, 1, 1, 0, 0, 0, 0, 3, 3, 0, 0});
        form->templateDirty = false;
        ASSERT_TRUE(form->LoadCardStockTemplate(file));
        EXPECT_EQ(form->BMSpinEditCountH->Value(), s.across);
        EXPECT_EQ(form->BMSpinEditCountV->Value(), s.down);
        EXPECT_EQ(form->ComboBoxPageSize->ItemIndex(), s.paper);
        EXPECT_EQ(form->ComboBoxUnits->ItemIndex(), s.units);
        EXPECT_EQ(form->BMSpinEditLabelWidth->Value(), s.width);
        EXPECT_EQ(form->BMSpinEditLabelHeight->Value(), s.height);
        // Every card on the sheet, with equal margins left and right.
        const double right = s.offsetX + (s.across - 1) * s.pitchX + s.width;
        const double bottom = s.offsetY + (s.down - 1) * s.pitchY + s.height;
        // For the Letter sheet, right is 0.75 + 1 * 3.5 + 3.5 = 7.75, leaving 8.5 - 7.75 = 0.75,
        // equal to offsetX. For the A4 inch sheet, bottom is 0.846 + 4 * 2 + 2 = 10.846, leaving
        // 0.847, within the 0.01 tolerance.
        EXPECT_LE(right, s.paperWidth);
        EXPECT_LE(bottom, s.paperHeight);
        EXPECT_NEAR(s.paperWidth - right, s.offsetX, 0.01);
        EXPECT_NEAR(s.paperHeight - bottom, s.offsetY, 0.01);

        // Written as the program writes it.
        const QString again = folder + QStringLiteral("again.ini");
        // A byte-for-byte match means any change to what the writer saves, or in what order, fails
        // here until the shipped files are written again.
        form->SaveCardStockTemplate(again);
        EXPECT_EQ(ReadAll(again), shipped);
    }
}

TEST_F(FilesFixture, SampleProjectNamesItsMovieBesideItAndAShippedTemplate)
{
    const QString project =
        kSource + QStringLiteral("Projects/") + QString::fromLatin1(kSampleProject) + QStringLiteral(".ini");
    const IniText sample = ReadIni(project);
    // Counts the key lines in the file, so adding or dropping a saved field changes this number.
    EXPECT_EQ(sample.keys.size(), 49);
    // Value returns everything after the equals sign, quotes included, and "<missing>" when the
    // key is absent.
    EXPECT_EQ(sample.Value("EditMovieFileName.Text"), "\"Sample.avi\"");
    EXPECT_EQ(sample.Value("ComboBoxCardStockTemplate.Text"),
              QStringLiteral("\"%1\"").arg(QString::fromLatin1(kSampleTemplate)));
    // Checks that the template named by the sample project is actually shipped.
    EXPECT_TRUE(QFile::exists(kSource + QStringLiteral("CardStockTemplates/") +
                              QString::fromLatin1(kSampleTemplate) + QStringLiteral(".ini")));
}
