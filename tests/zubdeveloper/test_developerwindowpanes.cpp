// The configuration panes as the developer window hosts them: their tabs, and the input the window follows.

#include "presetmanagerfixture.h"

#include "support/dialoganswerer.h"
#include "zubdeveloper/crossoverconfigurationwidget.h"
#include "zubdeveloper/eqconfigurationwidget.h"
#include "zubdeveloper/inputconfigurationwidget.h"
#include "zubdeveloper/limiterconfigurationwidget.h"
#include "zubdeveloper/zubdeveloperwindow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

using namespace TuvTags;

namespace {

class DeveloperWindowPanesTest : public PresetManagerFixture
{
protected:
    // Each test calls this first; the window member is null until then. The three inputs written
    // here give the tests the input indices 0 to 2.
    void build()
    {
        startEmpty();
        DialogAnswerer startup;
        window = std::make_unique<ZubDeveloperWindow>(nullptr, project.get(), manager.get(), nullptr, true);
        // After the window: opening it makes the stored first row the working preset.
        working()->setNChildren(deviceAddress(), QString(Input), 3);
        working()->writeValue(deviceAddress().child(XoverType), 1);
    }

    void TearDown() override
    {
        // The window was handed raw pointers to the project and the manager, so it is destroyed
        // before the base fixture tears down.
        window.reset();
        PresetManagerFixture::TearDown();
    }

    QTabWidget *editor() const { return window->presetEditor(); }

    std::unique_ptr<ZubDeveloperWindow> window;
};

TEST_F(DeveloperWindowPanesTest, ThePanesAreTheTabsOfThePresetEditor)
{
    build();
    const QList<QPair<QString, AbstractConfigurationWidget *>> panes {
        {QStringLiteral("Inputs"), window->inputConfigWidget()},
        {QStringLiteral("Crossover"), window->crossoverConfigWidget()},
        {QStringLiteral("EQ / Gain"), window->eqConfigWidget()},
        {QStringLiteral("Limiter"), window->limiterConfigWidget()},
    };
    // Starts below any valid index, so the first pane may sit at tab 0. Each later pane must then
    // lie further right, though other tabs may stand between them.
    int previous = -1;
    for (const auto &pane : panes) {
        ASSERT_NE(pane.second, nullptr) << pane.first.toStdString();
        const int tab = editor()->indexOf(pane.second);
        ASSERT_GE(tab, 0) << pane.first.toStdString();
        EXPECT_EQ(editor()->tabText(tab), pane.first);
        // In the window's order, and built: the copy button carries its text.
        EXPECT_GT(tab, previous) << pane.first.toStdString();
        EXPECT_FALSE(pane.second->copyButton()->text().isEmpty()) << pane.first.toStdString();
        previous = tab;
    }
    EXPECT_EQ(window->limiterConfigWidget()->outputTabs()->count(), nPresetOutputs(working()));
}

TEST_F(DeveloperWindowPanesTest, TheWindowFollowsTheInputOfTheCrossoverAndEqPanes)
{
    build();
    CrossoverConfigurationWidget *crossover = window->crossoverConfigWidget();
    EqConfigurationWidget *eq = window->eqConfigWidget();
    QSignalSpy followed(window.get(), &ZubDeveloperWindow::currentlySelectedInputChanged);

    editor()->setCurrentWidget(crossover);
    // The number of signals a pane switch sends is left open; what counts is that the window
    // reports it and ends at input 0.
    EXPECT_GE(followed.count(), 1);
    EXPECT_EQ(window->currentlySelectedInput(), 0);
    // From a cleared spy, one tab change must give exactly one signal.
    followed.clear();
    crossover->inputTabs()->setCurrentIndex(2);
    EXPECT_EQ(followed.count(), 1);
    EXPECT_EQ(window->currentlySelectedInput(), 2);

    editor()->setCurrentWidget(eq);
    // Input 1 comes first so that the step to 2 starts from a known other input and is a real
    // change.
    eq->setCurrentInput(1);
    EXPECT_EQ(window->currentlySelectedInput(), 1);
    followed.clear();
    eq->setCurrentInput(2);
    EXPECT_EQ(followed.count(), 1);
    EXPECT_EQ(window->currentlySelectedInput(), 2);

    // Another pane selects no input, whatever the crossover pane's input is.
    editor()->setCurrentWidget(window->limiterConfigWidget());
    EXPECT_EQ(window->currentlySelectedInput(), -1);
    crossover->inputTabs()->setCurrentIndex(1);
    EXPECT_EQ(window->currentlySelectedInput(), -1);
}

TEST_F(DeveloperWindowPanesTest, AComponentChosenInTheSignalFlowOpensItsPaneAtItsChannel)
{
    build();
    // Channel 1 is opened on the crossover and limiter panes below, which takes at least two
    // outputs.
    ASSERT_GE(nPresetOutputs(working()), 2);
    // The channel number means an input for the MasterRoomEq component and an output for Crossover
    // and Limiter: {MasterRoomEq, 2} ends at the third input of the EQ pane, {Limiter, 1} at the
    // second output tab.
    window->onSignalFlowActiveComponentChanged({SignalFlow::MasterRoomEq, 2});
    EXPECT_EQ(editor()->currentWidget(), window->eqConfigWidget());
    EXPECT_EQ(window->eqConfigWidget()->currentInput(), 2);
    EXPECT_EQ(window->currentlySelectedInput(), 2);

    window->onSignalFlowActiveComponentChanged({SignalFlow::Crossover, 1});
    EXPECT_EQ(editor()->currentWidget(), window->crossoverConfigWidget());
    EXPECT_EQ(window->crossoverConfigWidget()->currentOutputTab(), 1);

    window->onSignalFlowActiveComponentChanged({SignalFlow::Limiter, 1});
    EXPECT_EQ(editor()->currentWidget(), window->limiterConfigWidget());
    EXPECT_EQ(window->limiterConfigWidget()->currentOutputTab(), 1);
}

} // namespace
