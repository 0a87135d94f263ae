#include "app/GmLabelPrinter.h"
#include "platform/rtl/IniFiles.h"
#include "platform/vcl/Classes.h"
#include "tests/common/HermeticEnvironment.h"
#include "tests/common/TestFiles.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

QString WriteFile(const QString& name, const QString& text)
{
    const QString path = QString::fromStdString(kinemo::test::MakeTempFolder("templates")) + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

TEST(TemplateInfo, NewTemplateIsAllZero)
{
    const TGmLabelTemplateInfo t;
    EXPECT_EQ(t.Id, Custom_Template);
    EXPECT_TRUE(t.Name.isEmpty());
    EXPECT_EQ(t.CountH, 0);
    EXPECT_EQ(t.LabelWidth, 0);
    EXPECT_EQ(t.LabelShape, gmLabelRect);
    EXPECT_EQ(t.PaperSize, TGmPaperSize::A3);
    EXPECT_EQ(t.Orientation, gmPortrait);
}

TEST(TemplateInfo, SettersStoreInchesAndGettersConvertBack)
{
    TGmLabelTemplateInfo t;
    t.SetLabelWidth(gmMillimeters, 89);
    t.SetLabelHeight(gmCentimeters, 5.1L);
    t.SetOffsetX(gmUnits, 1000);
    t.SetCornerRadius(gmTwips, 144);
    EXPECT_NEAR(static_cast<double>(t.LabelWidth), 89 / 25.4, 1e-12);
    EXPECT_NEAR(static_cast<double>(t.GetLabelWidth(gmUnits)), 8900, 1e-9);
    EXPECT_NEAR(static_cast<double>(t.GetLabelHeight(gmMillimeters)), 51, 1e-9);
    EXPECT_NEAR(static_cast<double>(t.OffsetX), 10 / 25.4, 1e-12);
    EXPECT_NEAR(static_cast<double>(t.CornerRadius), 0.1, 1e-12);
}

TEST(TemplateInfo, CountOfZeroOrSameIsNotStored)
{
    TGmLabelTemplateInfo t;
    t.SetCountH(3);
    t.SetCountV(8);
    t.SetCountH(0);
    t.SetCountV(0);
    EXPECT_EQ(t.CountH, 3);
    EXPECT_EQ(t.CountV, 8);
}

TEST(TemplateInfo, NewNameMakesACustomTemplateSameNameKeepsTheId)
{
    TGmLabelTemplateInfo t;
    t.Id = Herma_4209;
    t.Name = "Herma_4209";
    t.SetName("Herma_4209");
    EXPECT_EQ(t.Id, Herma_4209);
    t.SetName("herma_4209"); // exact comparison: letter case counts
    EXPECT_EQ(t.Id, Custom_Template);
    EXPECT_EQ(t.Name, "herma_4209");
}

TEST(TemplateInfo, CustomPaperThenStandardUsesTheStandardSize)
{
    TGmLabelTemplateInfo t;
    t.Orientation = gmLandscape;
    t.SetPaperSize(TGmPaperSize::Custom);
    t.SetPageSize(gmCentimeters, {20, 30});
    EXPECT_EQ(t.PaperSize, TGmPaperSize::Custom);
    EXPECT_NEAR(static_cast<double>(t.PageWidth), 20 / 2.54, 1e-12);
    EXPECT_NEAR(static_cast<double>(t.PageHeight), 30 / 2.54, 1e-12);

    t.SetPaperSize(TGmPaperSize::Letter);
    EXPECT_EQ(t.PaperSize, TGmPaperSize::Letter);
    EXPECT_EQ(t.PageWidth, 8.5L);
    EXPECT_EQ(t.PageHeight, 11.0L);
    EXPECT_EQ(t.Orientation, gmLandscape);

    // Custom again keeps whatever page size the template holds.
    t.SetPaperSize(TGmPaperSize::Custom);
    EXPECT_EQ(t.PageWidth, 8.5L);
}

TEST(TemplateList, HoldsTheNineteenBuiltInsInOrder)
{
    TGmLabelTemplateList list;
    ASSERT_EQ(list.Count(), 19);
    QStringList names;
    list.GetTemplateNames(names);
    EXPECT_EQ(names.first(), "L7159_Address");
    EXPECT_EQ(names.at(17), "Avery_5160_Address");
    EXPECT_EQ(names.last(), "Herma_4209");
    EXPECT_EQ(list.FindById(Avery_8160_Address), nullptr);
    EXPECT_EQ(list.FindById(Custom_Template), nullptr);
    for (int i = 0; i < list.Count(); ++i) {
        const TGmLabelTemplateInfo* t = list.GetTemplate(i);
        EXPECT_EQ(t->LabelShape, gmLabelRoundRect) << t->Name.toStdString();
        EXPECT_EQ(list.FindByName(t->Name), t);
    }
}

TEST(TemplateList, BuiltInRowsKeepTheirValues)
{
    TGmLabelTemplateList list;
    const TGmLabelTemplateInfo* herma = list.FindById(Herma_4209);
    ASSERT_NE(herma, nullptr);
    EXPECT_NEAR(static_cast<double>(herma->GetLabelWidth(gmMillimeters)), 96, 1e-9);
    EXPECT_NEAR(static_cast<double>(herma->GetLabelHeight(gmMillimeters)), 16.9, 1e-9);
    EXPECT_NEAR(static_cast<double>(herma->GetSpaceH(gmMillimeters)), 98, 1e-9);
    EXPECT_NEAR(static_cast<double>(herma->GetOffsetY(gmMillimeters)), 12, 1e-9);
    EXPECT_NEAR(static_cast<double>(herma->CornerRadius), 0.1, 1e-12);
    EXPECT_NEAR(static_cast<double>(herma->LabelWidth), 96 / 25.4, 1e-12);

    const TGmLabelTemplateInfo* parcel = list.FindByName("l7169_parcel");
    ASSERT_NE(parcel, nullptr);
    EXPECT_EQ(parcel->Orientation, gmLandscape);
    EXPECT_EQ(parcel->SpaceV, 4.0L);

    const TGmLabelTemplateInfo* avery = list.FindById(Avery_5160_Address);
    EXPECT_EQ(avery->PaperSize, TGmPaperSize::Letter);
    EXPECT_EQ(avery->PageWidth, 8.5L);
    EXPECT_EQ(avery->CountH * avery->CountV, 30);
}

TEST(TemplateList, NamesGoIntoAStringListInOneUpdate)
{
    TGmLabelTemplateList list;
    TStringList strings;
    strings.Add("old");
    int changes = 0;
    QObject::connect(&strings, &TStrings::Changed, [&] { ++changes; });
    list.GetTemplateNames(strings);
    EXPECT_EQ(strings.Count(), 19);
    EXPECT_EQ(strings.Strings(0), "L7159_Address");
    EXPECT_EQ(changes, 2); // the clear, then the whole list at once
}

TEST(TemplateList, GetTemplateOutsideTheListThrowsExceptMinusOne)
{
    TGmLabelTemplateList list;
    EXPECT_EQ(list.GetTemplate(-1), nullptr);
    EXPECT_THROW(list.GetTemplate(19), std::out_of_range);
    EXPECT_THROW(list.GetTemplate(-2), std::out_of_range);
}

TEST(TemplateList, CustomPageSizeOnlyForCustomPaper)
{
    TGmLabelTemplateList list;
    auto* custom = list.AddCustomTemplate("Mine", 2, 5, 89, 51, 3, 90, 52, 10, 15, true, {200, 300},
                                          TGmPaperSize::Custom, gmLabelEllipse, gmMillimeters);
    EXPECT_EQ(custom->Id, Custom_Template);
    EXPECT_NEAR(static_cast<double>(custom->GetPageSize(gmMillimeters).Width), 200, 1e-9);
    auto* noSize = list.AddCustomTemplate("NoSize", 1, 1, 1, 1, 0, 1, 1, 0, 0, false, {},
                                          TGmPaperSize::Custom, gmLabelRect, gmInches);
    EXPECT_NEAR(static_cast<double>(noSize->PageWidth), 210 / 25.4, 1e-12);
    auto* letter = list.AddCustomTemplate("Letter", 1, 1, 1, 1, 0, 1, 1, 0, 0, true, {5, 5},
                                          TGmPaperSize::Letter, gmLabelRect, gmInches);
    EXPECT_EQ(letter->PageWidth, 8.5L);
    EXPECT_EQ(list.FindByName("letter"), letter);
}

TEST(TemplateList, AFailedSaveRaisesAndKeepsTheOldFile)
{
    TGmLabelTemplateList list;
    const std::string old = "[Other]\nkey=value\n";
    const QString path = WriteFile("list.ini", QString::fromStdString(old));
    const std::string error = kinemo::test::ErrorUnderFileSizeLimit(0, [&] { list.SaveToIniFile(path); });
    EXPECT_EQ(error.rfind("Unable to write to ", 0), 0u) << error;
    EXPECT_EQ(kinemo::test::ReadBytes(path.toStdString()), old);
}

TEST(TemplateList, IniRoundTripKeepsEveryTemplate)
{
    TGmLabelTemplateList list;
    list.AddCustomTemplate("Custom Card", 2, 5, 89, 51, 3, 90, 52, 10, 15, true, {200, 300},
                           TGmPaperSize::Custom, gmLabelEllipse, gmMillimeters);
    const QString path = WriteFile("list.ini", "; kept\n[Other]\nkey=value\n");
    list.SaveToIniFile(path);

    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Other", "key", ""), "value");
    QStringList keys;
    ini.ReadSection("Herma_4209", keys);
    EXPECT_EQ(keys.join(","), "id,nh,nv,lh,lw,sh,sv,ox,oy,pw,ph,ps,o,ls,cr");
    EXPECT_EQ(ini.ReadString("L7169_Parcel", "ps", ""), "A4");
    EXPECT_EQ(ini.ReadString("Custom Card", "ps", ""), "Custom");
    EXPECT_EQ(ini.ReadString("L7159_Address", "lw", ""), "2.52");

    TGmLabelTemplateList loaded;
    loaded.LoadFromIniFile(path);
    ASSERT_EQ(loaded.Count(), 21); // the foreign section included, as a template of zeros
    for (int i = 0; i < list.Count(); ++i) {
        const TGmLabelTemplateInfo* a = list.GetTemplate(i);
        const TGmLabelTemplateInfo* b = loaded.FindByName(a->Name);
        ASSERT_NE(b, nullptr) << a->Name.toStdString();
        EXPECT_EQ(b->Id, a->Id);
        EXPECT_EQ(b->CountH, a->CountH);
        EXPECT_EQ(b->CountV, a->CountV);
        EXPECT_EQ(b->PaperSize, a->PaperSize);
        EXPECT_EQ(b->Orientation, a->Orientation);
        EXPECT_EQ(b->LabelShape, a->LabelShape);
        for (auto [x, y] : {std::pair{a->LabelWidth, b->LabelWidth},
                            {a->LabelHeight, b->LabelHeight},
                            {a->SpaceH, b->SpaceH},
                            {a->SpaceV, b->SpaceV},
                            {a->OffsetX, b->OffsetX},
                            {a->OffsetY, b->OffsetY},
                            {a->PageWidth, b->PageWidth},
                            {a->PageHeight, b->PageHeight},
                            {a->CornerRadius, b->CornerRadius}})
            EXPECT_NEAR(static_cast<double>(x), static_cast<double>(y), 1e-12) << a->Name.toStdString();
    }
    const TGmLabelTemplateInfo* other = loaded.FindByName("Other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->PaperSize, TGmPaperSize::A4); // ps missing: "A4"
    EXPECT_NEAR(static_cast<double>(other->CornerRadius), 0.1, 1e-12);
}

TEST(TemplateList, LoadSkipsCaseDuplicatesAndMapsUnknownPaperToCustom)
{
    const QString path = WriteFile("dupes.ini", "[Card]\nid=300\nnh=0\nnv=4\nlw=2.5\nps=a4\no=1\nls=2\n"
                                                "[CARD]\nnh=9\n"
                                                "[Second]\nps=Letter\ncr=0.25\nlh=oops\n"
                                                "[Ärmel]\n[ärmel]\n");
    TGmLabelTemplateList list;
    list.LoadFromIniFile(path);
    ASSERT_EQ(list.Count(), 4);
    // Only ASCII letters are folded: the two sleeves are different templates.
    EXPECT_EQ(list.FindByName(QStringLiteral("ÄRMEL")), list.GetTemplate(2));
    EXPECT_EQ(list.FindByName(QStringLiteral("ärmel")), list.GetTemplate(3));
    EXPECT_EQ(list.FindByName(QStringLiteral("äRMEL")), list.GetTemplate(3));
    EXPECT_EQ(list.FindByName(QStringLiteral("card")), list.GetTemplate(0));
    const TGmLabelTemplateInfo* card = list.GetTemplate(0);
    EXPECT_EQ(card->Name, "Card");
    EXPECT_EQ(card->Id, static_cast<TGmLabelTemplate>(300 & 0xFF));
    EXPECT_EQ(card->CountH, 0);
    EXPECT_EQ(card->CountV, 4);
    EXPECT_EQ(card->LabelWidth, 2.5L);
    EXPECT_EQ(card->PaperSize, TGmPaperSize::Custom); // "a4": letter case counts
    EXPECT_EQ(card->Orientation, gmLandscape);
    EXPECT_EQ(card->LabelShape, gmLabelEllipse);
    const TGmLabelTemplateInfo* second = list.GetTemplate(1);
    EXPECT_EQ(second->PaperSize, TGmPaperSize::Letter);
    EXPECT_EQ(second->CornerRadius, 0.25L);
    EXPECT_EQ(second->LabelHeight, 0); // not a number: the default
    EXPECT_EQ(second->PageWidth, 0);   // read as stored, not from the paper
}

TEST(TemplateList, LoadingAMissingFileLeavesAnEmptyList)
{
    TGmLabelTemplateList list;
    list.LoadFromIniFile(QString::fromStdString(kinemo::test::HermeticHome()) + "/none.ini");
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
