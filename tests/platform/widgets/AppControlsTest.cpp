/*
 * Checks two app controls: a group box whose check box enables its contents, and a splitter whose
 * SplitterPos is the height of the upper pane, kept before the window exists and after it is laid
 * out and resized.
 */
#include "platform/widgets/AppControls.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(AppControls, CheckGroupBoxTickEnablesItsContents)
{
    TacCheckGroupBox box;
    box.SetCaption(QStringLiteral("Only Print Some Pages "));
    auto* inner = new QLabel(QStringLiteral("x"), &box);
    EXPECT_FALSE(box.Checked());
    // Unticked by default, so child widgets start disabled.
    EXPECT_FALSE(inner->isEnabled());
    QSignalSpy clicked(&box, &TacCheckGroupBox::OnCheckBoxClick);
    // Ticking through the property system counts as a click and enables the children.
    EXPECT_TRUE(box.setProperty("Checked", true));
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_EQ(clicked.count(), 1);
    // The caption keeps its trailing blank.
    EXPECT_EQ(box.Caption(), QStringLiteral("Only Print Some Pages "));
}

TEST(AppControls, SplitterPosIsTheUpperPaneHeight)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // No margins, so the splitter fills the window's height.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new TacSplitterPanel;
    layout->addWidget(splitter);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    splitter->SetSplitterPos(273);
    EXPECT_EQ(splitter->SplitterPos(), 273); // remembered before the window exists
    window.resize(579, 600);
    window.show();
    // Once shown, the remembered value becomes the real height of the first pane.
    EXPECT_EQ(splitter->sizes().constFirst(), 273);
    EXPECT_EQ(splitter->SplitterPos(), 273);
    EXPECT_TRUE(splitter->setProperty("SplitterPos", 200));
    EXPECT_EQ(splitter->sizes().constFirst(), 200);
    EXPECT_EQ(splitter->property("SplitterPos").toInt(), 200);
    const int lower = splitter->sizes().at(1);
    window.resize(579, 700); // the upper pane takes the room, the lower keeps its height
    EXPECT_EQ(splitter->sizes().at(1), lower);
    EXPECT_EQ(splitter->SplitterPos(), 200 + 100);
}
