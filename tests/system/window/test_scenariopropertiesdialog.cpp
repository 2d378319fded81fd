/*
 * Checks that ScenarioPropertiesDialog and the scenario table agree in both directions. The
 * fixture opens a new project and builds the dialog on its manager without showing it, so tests
 * that send keys show it first. Tests change widgets and read the database by SQL, or change the
 * scenario and read the widgets. Signal spies count the changes, which reveals a dialog that
 * writes back what it was merely told to show.
 */
#include "system/model/scenariodbfixture.h"

#include "modelgui/voltageeditor.h"
#include "system/prediction/simulation.h"
#include "system/window/scenariopropertiesdialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>

namespace {

class ScenarioPropertiesDialogTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        if (HasFatalFailure())
            return;
        openNewProject();
        dialog = std::make_unique<ScenarioPropertiesDialog>(manager.get());
    }
    void TearDown() override
    {
        // The dialog was built on the manager's raw pointer, so it goes before the base class
        // tears down.
        dialog.reset();
        ScenarioDbFixture::TearDown();
    }

    template <typename T> T *child(const char *name) const
    {
        T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    QDoubleSpinBox *temperature() const { return child<QDoubleSpinBox>("temperatureBox"); }
    QDoubleSpinBox *coherent() const { return child<QDoubleSpinBox>("coherentBox"); }
    QComboBox *excitation() const { return child<QComboBox>("excitationSignalBox"); }
    VoltageEditor *voltage() const { return child<VoltageEditor>("inputVoltageBox"); }
    // Asks the database itself, not the dialog or the scenario object. The column name is pasted
    // into the SQL text, as SQL cannot bind identifiers.
    QString storedText(const char *column) const
    {
        return stored(QStringLiteral("SELECT %1 FROM scenario").arg(QLatin1String(column))).toString();
    }

    std::unique_ptr<ScenarioPropertiesDialog> dialog;
};

TEST_F(ScenarioPropertiesDialogTest, ANewProjectShowsTheDefaultConditions)
{
    EXPECT_EQ(dialog->windowTitle(), "Scenario Properties");
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(temperature()->text(), "20.0° C");
    EXPECT_EQ(coherent()->value(), 50.0);
    EXPECT_EQ(coherent()->text(), "50 Hz");
    EXPECT_EQ(excitation()->currentText(), "Pink Noise");
    EXPECT_EQ(voltage()->voltsBox->value(), 2.45);
    // Pairs each entry's item data with its text, because the item data is the id that gets
    // stored. "4:Pink Noise" is thus id 4.
    QStringList items;
    for (int i = 0; i < excitation()->count(); ++i)
        items << QStringLiteral("%1:%2").arg(excitation()->itemData(i).toInt()).arg(excitation()->itemText(i));
    EXPECT_EQ(items, QStringList({"0:EIA 426b", "1:IEC 268-1 progr", "2:IEC 268-16 female", "3:IEC 268-16 male",
                                  "4:Pink Noise"}));
}

TEST_F(ScenarioPropertiesDialogTest, TheChosenSpectrumIsStoredByIdAndShownAfterReopening)
{
    excitation()->setCurrentIndex(excitation()->findText(QStringLiteral("EIA 426b")));
    EXPECT_EQ(storedText("excitation_spectrum"), "0");
    const QString file = path(QStringLiteral("eia.wem"));
    ASSERT_TRUE(manager->writeProject(file));
    // Clearing puts the box back to the default, so the "EIA 426b" seen after reading must come
    // from the file and not from what the box showed before.
    manager->clearProject();
    EXPECT_EQ(excitation()->currentText(), "Pink Noise");
    ASSERT_TRUE(manager->readProject(file));
    EXPECT_EQ(excitation()->currentText(), "EIA 426b");
}

TEST_F(ScenarioPropertiesDialogTest, AStoredIdOfNoSpectrumSelectsNoneAndWritesNothing)
{
    // "9" is a number outside the ids 0 to 4. "pink" is no number: a bare toInt() would turn it
    // into 0 and wrongly select "EIA 426b".
    for (const char *value : {"9", "pink"}) {
        SCOPED_TRACE(value);
        exec(QStringLiteral("UPDATE scenario SET excitation_spectrum='%1'").arg(QLatin1String(value)));
        // The SQL update goes past the scenario object, so it has to reload before the dialog can
        // see the value.
        manager->scenario()->reload();
        EXPECT_EQ(excitation()->currentIndex(), -1);
        EXPECT_EQ(storedText("excitation_spectrum"), QLatin1String(value));
    }
}

TEST_F(ScenarioPropertiesDialogTest, TemperatureIsWrittenOnReturnOrArrowsOnlyAndWithinItsRange)
{
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QDoubleSpinBox *box = temperature();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("25"));
    // Typing alone must not store; the old 20.0 stays until Return is pressed.
    EXPECT_EQ(stored(QStringLiteral("SELECT temperature FROM scenario")).toDouble(), 20.0);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(stored(QStringLiteral("SELECT temperature FROM scenario")).toDouble(), 25.0);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(stored(QStringLiteral("SELECT temperature FROM scenario")).toDouble(), 26.0);

    // The arrows stop at the bounds, and the field takes no text beyond them.
    const struct
    {
        double start;
        Qt::Key key;
        double stored;
    } cases[] = {{-49.8, Qt::Key_Down, -50.0}, {99.7, Qt::Key_Up, 100.0}};
    // One arrow step is 1 degree, so -49.8 would go to -50.8 and 99.7 to 100.7. Both are held at
    // the bound, and the remaining four presses change nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        box->setValue(c.start);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(box, c.key);
        EXPECT_EQ(stored(QStringLiteral("SELECT temperature FROM scenario")).toDouble(), c.stored);
    }
    box->selectAll();
    // "1" and "15" are accepted, but the final "0" would make 150, above the maximum of 100, so
    // the key is refused and 15 remains.
    QTest::keyClicks(box, QStringLiteral("150"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->value(), 15.0);
    EXPECT_EQ(coherent()->minimum(), 20.0);
    EXPECT_EQ(coherent()->maximum(), 20000.0);
}

// Escape closes the dialog; what was typed but not entered is dropped, not stored on the way out.
TEST_F(ScenarioPropertiesDialogTest, EscapeDropsATypedValueThatWasNotEntered)
{
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QDoubleSpinBox *box = temperature();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("35"));
    // Closing takes the focus from the box, and that must not count as entering the typed 35.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored(QStringLiteral("SELECT temperature FROM scenario")).toDouble(), 20.0);
    dialog->show();
    EXPECT_EQ(box->text(), "20.0° C");
}

TEST_F(ScenarioPropertiesDialogTest, SpectrumAndVoltageMakeThePredictionRecomputeTemperatureDoesNot)
{
    Simulation simulation(manager.get());
    QSignalSpy input(&simulation, &Simulation::inputSignalChanged);
    // The new temperature is stored, yet the simulation's input signal stays as it is.
    temperature()->setValue(30.0);
    EXPECT_EQ(input.count(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT temperature FROM scenario")).toDouble(), 30.0);
    // Index 1 differs from the default "Pink Noise" at index 4, so this is a real change and has
    // to give one signal.
    excitation()->setCurrentIndex(1);
    EXPECT_EQ(input.count(), 1);
    voltage()->voltsBox->setValue(4.0);
    EXPECT_EQ(input.count(), 2);
    EXPECT_EQ(stored(QStringLiteral("SELECT system_input_voltage FROM scenario")).toDouble(), 4.0);
    coherent()->setValue(200.0);
    EXPECT_EQ(stored(QStringLiteral("SELECT coherent_threshold FROM scenario")).toDouble(), 200.0);
}

TEST_F(ScenarioPropertiesDialogTest, AChangeWhileHiddenShowsLaterWithoutWriteBack)
{
    // Showing and hiding first covers a dialog that was already open once and is out of sight when
    // the values change.
    dialog->show();
    dialog->hide();
    QSignalSpy changes(manager->scenario(), &Scenario::somethingChanged);
    manager->scenario()->set(QStringLiteral("system_input_voltage"), 5000.0);
    manager->scenario()->set(QStringLiteral("temperature"), -12.5);
    dialog->show();
    // Shown clamped by the widget; the stored value stays.
    EXPECT_EQ(voltage()->voltsBox->value(), 999.99);
    EXPECT_EQ(temperature()->value(), -12.5);
    // The two changes are the two set() calls. A third would mean that the box, after clamping
    // 5000 to 999.99, had written its own value back.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(stored(QStringLiteral("SELECT system_input_voltage FROM scenario")).toDouble(), 5000.0);
}

} // namespace
