// The configuration panes as the developer window hosts them: their tabs, and the input the window follows.

#include "zubdeveloper/project/presetmanagerfixture.h"

#include "support/dialoganswerer.h"
#include "zubdeveloper/window/crossoverconfigurationwidget.h"
#include "zubdeveloper/window/eqconfigurationwidget.h"
#include "zubdeveloper/window/inputconfigurationwidget.h"
#include "zubdeveloper/window/limiterconfigurationwidget.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"

#include "presetlogic/zubpresethelper.h"
#include "signalflow/abstractsignalflowdiagram.h"
#include "signalflow/signalflowelement.h"
#include "signalflow/signalflowwindow.h"
#include "support/eventloop.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest/QTest>

namespace test_developerwindowpanes {

using namespace TuvTags;

namespace {

// The base fixture supplies the project and the preset manager. The window is null until a test
// calls build(), so build() has to come before editor(), showPane() or any other use of the
// window.
class DeveloperWindowPanesTest : public PresetManagerFixture
{
protected:
    // Leaves a window over a working preset with three inputs, so the input indexes 0 to 2 used by
    // the tests exist.
    void build()
    {
        startEmpty();
        // Lives only until build() returns: it is in place for dialogs raised while the window is
        // constructed, and gone before the test body runs.
        DialogAnswerer startup;
        window = std::make_unique<ZubDeveloperWindow>(nullptr, project.get(), manager.get(), nullptr, true);
        // After the window: opening it makes the stored first row the working preset.
        working()->setNChildren(deviceAddress(), QString(Input), 3);
        working()->writeValue(deviceAddress().child(XoverType), 1);
    }

    void TearDown() override
    {
        // The window was given raw pointers to the project and the manager, so it has to go before
        // the base fixture tears down.
        window.reset();
        PresetManagerFixture::TearDown();
    }

    QTabWidget *editor() const { return window->presetEditor(); }
    // A pane lives inside its tab's page.
    int tabOf(QWidget *pane) const { return editor()->indexOf(pane->parentWidget()); }
    // Works only for a pane that is a direct child of its tab page: for anything else tabOf()
    // gives -1 and the tab stays as it is.
    void showPane(QWidget *pane) { editor()->setCurrentIndex(tabOf(pane)); }
    // Asks which page is current, not what is visible on the screen, and accepts the pane at any
    // depth below that page.
    bool isShown(QWidget *pane) const { return editor()->currentWidget()->isAncestorOf(pane); }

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
    // Starts below the first valid index, so a pane on tab 0 passes. The tabs only have to rise,
    // not to be adjacent, because the editor also has tabs that are not listed here, such as
    // Speakers.
    int previous = -1;
    for (const auto &pane : panes) {
        ASSERT_NE(pane.second, nullptr) << pane.first.toStdString();
        const int tab = tabOf(pane.second);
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
    // Connected before the first tab change, so that change is counted too.
    QSignalSpy followed(window.get(), &ZubDeveloperWindow::currentlySelectedInputChanged);

    showPane(crossover);
    // Showing a pane may announce the input more than once, so only a lower bound holds here.
    // Exact counts are checked after clear(), with the pane already in front.
    EXPECT_GE(followed.count(), 1);
    EXPECT_EQ(window->currentlySelectedInput(), 0);
    followed.clear();
    crossover->inputTabs()->setCurrentIndex(2);
    EXPECT_EQ(followed.count(), 1);
    EXPECT_EQ(window->currentlySelectedInput(), 2);

    showPane(eq);
    eq->setCurrentInput(1);
    EXPECT_EQ(window->currentlySelectedInput(), 1);
    // Drops the signals of the tab change and of the step to input 1, so the count below belongs
    // to the single step from 1 to 2.
    followed.clear();
    eq->setCurrentInput(2);
    EXPECT_EQ(followed.count(), 1);
    EXPECT_EQ(window->currentlySelectedInput(), 2);

    // Another pane selects no input, whatever the crossover pane's input is.
    showPane(window->limiterConfigWidget());
    EXPECT_EQ(window->currentlySelectedInput(), -1);
    // Moves the hidden crossover pane from input 2 to 1. The window must listen to the pane in
    // front only, or -1 would turn into 1 here.
    crossover->inputTabs()->setCurrentIndex(1);
    EXPECT_EQ(window->currentlySelectedInput(), -1);
}

TEST_F(DeveloperWindowPanesTest, AComponentChosenInTheSignalFlowOpensItsPaneAtItsChannel)
{
    build();
    // The crossover and limiter steps below address output 1, which exists only with two outputs
    // or more.
    ASSERT_GE(nPresetOutputs(working()), 2);
    // The signal flow may ask for a pane that was never shown.
    ASSERT_FALSE(window->isPaneBuilt(ZubDeveloperWindow::EqTab));
    // The second number of a component is an input for the EQ but an output for the crossover and
    // the limiter. Here it is the third input, so both the EQ pane and the window must report 2.
    window->onSignalFlowActiveComponentChanged({SignalFlow::MasterRoomEq, 2});
    EXPECT_TRUE(isShown(window->eqConfigWidget()));
    EXPECT_EQ(window->eqConfigWidget()->currentInput(), 2);
    EXPECT_EQ(window->currentlySelectedInput(), 2);

    window->onSignalFlowActiveComponentChanged({SignalFlow::Crossover, 1});
    EXPECT_TRUE(isShown(window->crossoverConfigWidget()));
    EXPECT_EQ(window->crossoverConfigWidget()->currentOutputTab(), 1);

    window->onSignalFlowActiveComponentChanged({SignalFlow::Limiter, 1});
    EXPECT_TRUE(isShown(window->limiterConfigWidget()));
    EXPECT_EQ(window->limiterConfigWidget()->currentOutputTab(), 1);
}

// A virtual output has no limiter on the amplifier: the limiter pane keeps its tab disabled. A click on that limiter in
// the signal flow leaves the pane at the output it shows, and the signal flow marks that output's limiter again.
TEST_F(DeveloperWindowPanesTest, TheLimiterOfAVirtualOutputClickedInTheSignalFlowOpensNoDisabledTab)
{
    build();
    Zub::addVirtualOutputAbove(working());
    // Takes the added output to be the last one, which the next assertion confirms. With two
    // outputs before the call, its index would be 2.
    const int virtualOutput = nPresetOutputs(working()) - 1;
    ASSERT_FALSE(Zub::isOutputReal(working(), virtualOutput));
    LimiterConfigurationWidget *limiter = window->limiterConfigWidget();
    ASSERT_FALSE(limiter->outputTabs()->isTabEnabled(virtualOutput));
    // Puts the pane at output 1 first, so that staying there can be told from falling back to
    // output 0.
    window->onSignalFlowActiveComponentChanged({SignalFlow::Limiter, 1});
    ASSERT_EQ(limiter->currentOutputTab(), 1);

    SignalFlowWindow *flow = window->signalFlowWindow();
    flow->show();
    // The click below goes to a position in the diagram, so the window has to be exposed before
    // that position is used.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(flow));
    const SignalFlow::ComponentId virtualLimiter(SignalFlow::Limiter, virtualOutput);
    AbstractSignalFlowDiagram *diagram = nullptr;
    // The diagrams are searched afresh on every poll, and the pointer is cleared first so that
    // none is kept from an earlier round.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            diagram = nullptr;
            for (AbstractSignalFlowDiagram *d : flow->diagrams())
                if (d->hasComponent(virtualLimiter))
                    diagram = d;
            return diagram != nullptr;
        },
        TestSupport::WillHappenMs));
    // Mouse events of a graphics view arrive at its viewport, and mapFromScene() gives viewport
    // coordinates, so the two belong together.
    QTest::mouseClick(diagram->viewport(), Qt::LeftButton, {},
                      diagram->mapFromScene(diagram->elementByComponentId(virtualLimiter)->pos()));

    EXPECT_TRUE(isShown(limiter));
    EXPECT_EQ(limiter->currentOutputTab(), 1);
    // Pane and signal flow have to agree again: output 1 is the active limiter, and the clicked
    // element does not stay highlighted.
    EXPECT_EQ(flow->activeComponent(), SignalFlow::ComponentId(SignalFlow::Limiter, 1));
    EXPECT_EQ(diagram->elementByComponentId(virtualLimiter)->state(), SignalFlow::Normal);
}

TEST_F(DeveloperWindowPanesTest, APaneShownLateFollowsWhatHappenedBeforeIt)
{
    build();
    const int first = window->paneTabAt(editor()->currentIndex());
    EXPECT_TRUE(window->isPaneBuilt(first));
    // Counts through the tab constants, so it relies on those from InputsTab to LimiterTab being
    // consecutive.
    for (int tab = ZubDeveloperWindow::InputsTab; tab <= ZubDeveloperWindow::LimiterTab; ++tab) {
        if (tab != first) {
            EXPECT_FALSE(window->isPaneBuilt(tab)) << tab;
        }
    }
    // A menu command changes the outputs while the other panes do not exist yet; the inputs changed after the window
    // was built (build()).
    const int outputs = nPresetOutputs(working());
    window->action(QStringLiteral("Add virtual output above"))->trigger();
    ASSERT_EQ(nPresetOutputs(working()), outputs + 1);

    // What the plots read when the tab changes is already the new pane's input.
    QList<int> selectedAtSignal;
    // Reads the input inside the signal, as a listener would. A value that is corrected only after
    // the signal would go unnoticed if it were read once the tab change had returned.
    QObject::connect(window.get(), &ZubDeveloperWindow::currentlySelectedInputChanged, window.get(),
            [&] { selectedAtSignal << window->currentlySelectedInput(); });
    // Selecting the tab already in front emits nothing, and the loop needs a signal for each
    // entry. The list therefore must not begin with the tab the window opens on.
    const QList<QPair<int, QString>> tabs {
        {ZubDeveloperWindow::SpeakersTab, QStringLiteral("Speakers")},
        {ZubDeveloperWindow::CrossoverTab, QStringLiteral("Crossover")},
        {ZubDeveloperWindow::EqTab, QStringLiteral("EQ / Gain")},
        {ZubDeveloperWindow::LimiterTab, QStringLiteral("Limiter")},
    };
    for (const auto &c : tabs) {
        selectedAtSignal.clear();
        editor()->setCurrentIndex(c.first);
        ASSERT_TRUE(window->isPaneBuilt(c.first)) << c.first;
        AbstractConfigurationWidget *shown = window->pane(c.first);
        EXPECT_TRUE(isShown(shown)) << c.first;
        EXPECT_EQ(editor()->tabText(c.first), c.second);
        EXPECT_EQ(shown->title(), c.second);
        // A pane without output tabs returns null here and has no count to compare.
        if (shown->outputTabs()) {
            EXPECT_EQ(shown->outputTabs()->count(), outputs + 1) << c.first;
        }
        const bool selectsInput = c.first == ZubDeveloperWindow::CrossoverTab || c.first == ZubDeveloperWindow::EqTab;
        ASSERT_FALSE(selectedAtSignal.isEmpty()) << c.first;
        // Only the first value counts: it must be an input for Crossover and EQ, and negative for
        // Speakers and Limiter, even if a later signal would put it right.
        EXPECT_EQ(selectedAtSignal.constFirst() >= 0, selectsInput) << c.first;
    }
    // build() set three inputs when this pane did not exist yet, so it has to read them when it is
    // built.
    EXPECT_EQ(window->crossoverConfigWidget()->inputTabs()->count(), nPresetInputs(working()));
}

} // namespace

} // namespace test_developerwindowpanes
