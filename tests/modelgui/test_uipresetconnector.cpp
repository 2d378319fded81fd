/*
 * Checks the traffic between Qt widgets and a DevicePreset through UiPresetConnector, in both
 * directions. Most tests bind widgets at addresses relative to a base address, load them with
 * updateUiFromPreset(), then change one side and read the other. Plain boxes write on an edit,
 * passive boxes hold the edit until the apply button is clicked, and checkers set a widget's state
 * from the values they read. The preset may store another value than the one written, so several
 * tests compare the number shown with the number stored. Tests set description.writes to 0 just
 * before an edit whose writes they count.
 */
#include "connectorfixture.h"

#include "modelgui/modelgui.h"
#include "modelgui/uipresetconnector.h"
#include "preset/embeddedpresetdescriptions.h"
#include "preset/presetcontext.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>

#include <functional>
#include <new>

namespace {

using State = UiPresetConnector::ElementState;

// The fixture's preset lives in the base class, so it exists before the connector is made and
// outlives the members here. The connector is its child and needs no delete; a test that deletes
// the connector itself is fine too, because a QObject leaves its parent when it dies.
class ConnectorTest : public testing::Test, public EvenCountPreset
{
protected:
    ConnectorTest()
        : connector(new UiPresetConnector(preset.get()))
    {
        // With output 0 as the base, a box added at {"count"} stands for value(0, "count").
        connector->setBaseAddr(output(0));
    }

    // A plain pointer that does not own. It dangles once the preset is reset or the connector is
    // deleted, so such a test must not use it afterwards without assigning a new one.
    UiPresetConnector *connector;
    // Parent of the test widgets. As a member it is destroyed before the base class, so the
    // widgets die while the connector bound to them still lives.
    QWidget form;
};

TEST_F(ConnectorTest, BecomesAChildOfThePreset)
{
    EXPECT_EQ(connector->parent(), preset.get());
    // QPointer turns null when its object is destroyed, which a raw pointer could not show.
    QPointer<UiPresetConnector> guard(connector);
    preset.reset();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ConnectorTest, ValueAdjustedByTheRulesShowsAtOnceWithoutASecondWrite)
{
    auto *box = new QSpinBox(&form);
    box->setRange(0, 20);
    connector->addBox(box, {"count"});
    connector->updateUiFromPreset();
    EXPECT_EQ(box->value(), 4);

    QSignalSpy changes(preset.get(), &DevicePreset::valueChanged);
    description.writes = 0;
    // The preset turns 7 into 6. The box has to show 6 by the time setValue() returns, and setting
    // it to 6 must not count as another edit: one write and one valueChanged in all.
    box->setValue(7);
    EXPECT_EQ(preset->readValue(value(0, "count")).toInt(), 6);
    EXPECT_EQ(box->value(), 6);
    EXPECT_EQ(description.writes, 1);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ConnectorTest, ADecimalTypedIntoATrackingBoxArrivesWhole)
{
    // Each keystroke writes the preset; the value coming back must not rewrite the text being typed.
    const struct
    {
        QLocale locale;
        // The typed text uses the decimal separator of its locale, a comma for German.
        const char *typed;
    } cases[] = {{QLocale::c(), "2.5"}, {QLocale(QLocale::German, QLocale::Germany), "2,5"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Keyboard tracking is on by default, so the first key already sets the value 2. If the
        // value coming back reformatted the text to "2.0", the next key would land behind that and
        // the number could not become 2.5.
        auto *gain = new QDoubleSpinBox(&form);
        gain->setLocale(c.locale);
        gain->setRange(-20, 20);
        gain->setDecimals(1);
        connector->addBox(gain, {"gain"});
        connector->updateUiFromPreset();
        gain->selectAll();
        QTest::keyClicks(gain, QLatin1String(c.typed));
        // Parsing the text with the same locale gives the same double as the box, so an exact
        // comparison holds.
        const double expected = c.locale.toDouble(QLatin1String(c.typed));
        EXPECT_EQ(gain->value(), expected);
        EXPECT_EQ(preset->readValue(value(0, "gain")).toDouble(), expected);
        // Deleted here so that the next case has the only box bound to the gain.
        delete gain;
    }
}

// A value held at a finer step than its box shows (a crossover at 999.5 Hz from the amplifier shows as 1000 Hz) is set
// to the number shown by typing that number: the box holds it already and so reports no change of its own.
TEST(ConnectorFinerStepTest, TypingTheNumberABoxShowsSetsAFinerValueToIt)
{
    DevicePreset preset(&EmbeddedPresetDescriptions::amplifier());
    preset.setNOutputs(1);
    // The band address used below ends in index 0 of "eq", so the output needs one such child
    // before values can be written there.
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 1);
    const TreeItemAddress band {outputAddress(0), "eq", 0};
    const struct
    {
        const char *tag;
        int decimals;
        double stored;
        const char *keys;
        // Each stored value has one digit more than its box can show: 999.5 with no decimals
        // appears as 1000, and 1.4125 with two decimals as 1.41.
        double typed;
    } cases[] = {{"frequency", 0, 999.5, "1000", 1000.0}, {"quality", 2, 1.4125, "1.41", 1.41}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        preset.writeValue(band.child(c.tag), c.stored);
        auto *connector = new UiPresetConnector(&preset);
        connector->setBaseAddr(band);
        // A box that takes its value when typing ends, as the frequency boxes do.
        QDoubleSpinBox box;
        // Without tracking the box takes its value on Return or on losing focus, not at each key.
        box.setKeyboardTracking(false);
        box.setDecimals(c.decimals);
        // The default maximum of a QDoubleSpinBox is 99.99, which would clamp the frequency. The
        // decimals are set first because the box rounds its limits to them.
        box.setRange(0.1, 24000);
        connector->addBox(&box, {c.tag});
        connector->updateUiFromPreset();
        // The case only means something if the box already shows the very text to be typed;
        // otherwise the typing would be an ordinary change of value.
        ASSERT_EQ(box.cleanText(), QLatin1String(c.keys));
        box.selectAll();
        QTest::keyClicks(&box, QLatin1String(c.keys));
        // The box held 1000 before and holds 1000 now, so it emits no valueChanged. The write of
        // 1000 over 999.5 must come from noticing that text was typed.
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(preset.readValue(band.child(c.tag)).toDouble(), c.typed);

        // Leaving the box again without typing writes nothing.
        preset.writeValue(band.child(c.tag), c.stored);
        // Return ends editing here too, but no key changed the text. Taking that for an edit would
        // silently round 999.5 to 1000.
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(preset.readValue(band.child(c.tag)).toDouble(), c.stored);
        delete connector;
    }
}

TEST_F(ConnectorTest, UnchangedWriteRestoresTheBoxAndLogsOnce)
{
    auto *box = new QSpinBox(&form);
    box->setRange(0, 20);
    connector->addBox(box, {"count"});
    connector->updateUiFromPreset();
    LogCapture log;
    description.writes = 0;
    box->setValue(5); // rounds to the stored 4
    EXPECT_EQ(box->value(), 4);
    // The write is attempted and counted although the stored value stays 4. Putting 4 back into
    // the box must not start a second attempt, which would show in both counts.
    EXPECT_EQ(description.writes, 1);
    EXPECT_EQ(log.count(QtDebugMsg), 1);
    EXPECT_TRUE(
        log.contains(QtDebugMsg, QStringLiteral("Fail writing /device[0]/output[0]/count[0] to preset: restoring")));
}

TEST_F(ConnectorTest, RefusedValueIsCaughtAndTheBoxRestored)
{
    auto *edit = new QLineEdit(&form);
    connector->addBox(edit, {"mode"});
    connector->updateUiFromPreset();
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    LogCapture log;
    // setText() does not emit editingFinished, and a line edit is written on that signal, so the
    // test emits it by hand.
    edit->setText(QStringLiteral("Z"));
    emit edit->editingFinished();
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    // A refused value is reported as a warning, unlike the debug message for a write that changes
    // nothing.
    EXPECT_EQ(log.count(QtWarningMsg), 1);

    edit->setText(QStringLiteral("C"));
    emit edit->editingFinished();
    EXPECT_EQ(preset->readValue(value(0, "mode")).toInt(), 2);
    // The edit shows the stored value, not the text typed: "C" is stored as 2 and comes back as
    // "2".
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
}

TEST_F(ConnectorTest, TransformationsApplyPerBox)
{
    auto *shifted = new QSpinBox(&form);
    auto *plain = new QSpinBox(&form);
    connector->addBox(shifted, {"count"});
    connector->addBox(plain, {"count"});
    // The first function converts towards the preset, the second towards the box. With 4 stored,
    // the shifted box shows 4 - 1 = 3 and the plain one 4.
    connector->setUiTransformationsForBox(
        shifted, [](const QVariant &v) { return QVariant(v.toInt() + 1); },
        [](const QVariant &v) { return QVariant(v.toInt() - 1); });
    connector->updateUiFromPreset();
    EXPECT_EQ(shifted->value(), 3);
    EXPECT_EQ(plain->value(), 4);

    preset->writeValue(value(0, "count"), 10);
    EXPECT_EQ(shifted->value(), 9);
    EXPECT_EQ(plain->value(), 10);

    shifted->setValue(11); // 12 towards the preset
    EXPECT_EQ(preset->readValue(value(0, "count")).toInt(), 12);
    // Both boxes share one address, so the edit in one reaches the other through the preset, each
    // with its own conversion: 12 in the plain box, 11 in the shifted one.
    EXPECT_EQ(plain->value(), 12);
    EXPECT_EQ(shifted->value(), 11);
}

TEST_F(ConnectorTest, EveryKindOfBoxWritesItsValue)
{
    auto *check = new QCheckBox(&form);
    auto *gain = new QDoubleSpinBox(&form);
    gain->setRange(-20, 20);
    auto *slider = new QSlider(&form);
    slider->setRange(0, 20);
    auto *combo = new QComboBox(&form);
    combo->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    auto *name = new QLineEdit(&form);
    connector->addBox(check, {"active"});
    connector->addBox(gain, {"gain"});
    connector->addBox(slider, {"count"});
    connector->addBox(combo, {"mode"});
    // The base address changes after the boxes were added. Their relative addresses must be joined
    // with the new base, so all the writes below go to output 1.
    connector->setBaseAddr(output(1));
    connector->updateUiFromPreset();

    check->setChecked(true);
    gain->setValue(-3.5);
    slider->setValue(12);
    // An ordinary combo box writes its index, here 2 for the third entry.
    combo->setCurrentIndex(2);
    EXPECT_TRUE(preset->readValue(value(1, "active")).toBool());
    EXPECT_EQ(preset->readValue(value(1, "gain")).toDouble(), -3.5);
    EXPECT_EQ(preset->readValue(value(1, "count")).toInt(), 12);
    EXPECT_EQ(preset->readValue(value(1, "mode")).toInt(), 2);
    // Output 0 keeps its value, which shows that the old base is no longer written.
    EXPECT_FALSE(preset->readValue(value(0, "active")).toBool());

    // A box at the base address itself reads no "addr" of its own.
    UiPresetConnector nameConnector(preset.get());
    // The device name lies outside the outputs, so it gets a connector with a base address of its
    // own. That connector is a local variable and leaves its parent preset at the end of the test,
    // so it is not deleted twice.
    nameConnector.setBaseAddr({"device", "name"});
    nameConnector.addBox(name);
    nameConnector.updateUiFromPreset();
    EXPECT_EQ(name->text(), QStringLiteral("Bass"));
    name->setText(QStringLiteral("Sub"));
    emit name->editingFinished();
    EXPECT_EQ(preset->getName(), QStringLiteral("Sub"));
}

TEST_F(ConnectorTest, DataComboWritesItemDataAndShowsNothingForAnUnknownValue)
{
    // dataBox() marks the combo box so that the item data is written and not the index.
    auto *combo = ModelGui::dataBox(new QComboBox(&form));
    combo->addItem(QStringLiteral("two"), 2);
    combo->addItem(QStringLiteral("eight"), 8);
    connector->addBox(combo, {"count"});
    // The transformation towards the preset does not apply to data combos.
    connector->setUiTransformationsForBox(
        combo, [](const QVariant &) { return QVariant(0); }, [](const QVariant &v) { return v; });
    connector->updateUiFromPreset();
    EXPECT_EQ(combo->currentIndex(), -1); // 4 is not among the data

    // Index 1 carries the data 8, and 8 is stored. An ordinary combo box would have written 1, and
    // the function given above would have turned the value into 0.
    combo->setCurrentIndex(1);
    EXPECT_EQ(preset->readValue(value(0, "count")).toInt(), 8);
    // In the other direction the data is searched: 2 belongs to the first item, so index 0 becomes
    // current.
    preset->writeValue(value(0, "count"), 2);
    EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(ConnectorTest, BaseAddressChangeWaitsForTheFullUpdate)
{
    preset->writeValue(value(1, "count"), 10);
    auto *box = new QSpinBox(&form);
    box->setRange(0, 20);
    connector->addBox(box, {"count"});
    connector->updateUiFromPreset();
    EXPECT_EQ(box->value(), 4);
    // Changing the base does not refresh the widgets. The box goes on showing 4 from output 0
    // until updateUiFromPreset() runs, so a caller has to call both, in this order.
    connector->setBaseAddr(output(1));
    EXPECT_EQ(box->value(), 4);
    connector->updateUiFromPreset();
    EXPECT_EQ(box->value(), 10);
    // Changes of the other output no longer reach it.
    preset->writeValue(value(0, "count"), 2);
    EXPECT_EQ(box->value(), 10);
}

TEST_F(ConnectorTest, GroupBoxCheckerShowsTheStoredCheckedState)
{
    auto *group = new QGroupBox(&form);
    // The checker below captures this variable by reference, so the test can change its answer
    // between updates.
    State state = UiPresetConnector::Enabled;
    connector->addBoxWithChecker(group, {"active"}, [&state](const UiPresetConnector::PresetProxy &) { return state; });
    // Becoming checkable would check it; the preset says false.
    EXPECT_TRUE(group->isCheckable());
    EXPECT_FALSE(group->isChecked());

    preset->writeValue(value(0, "active"), true);
    EXPECT_TRUE(group->isChecked());

    // For a group box with a checker, Disabled takes away the check mark instead of greying out
    // the box with its contents, so isEnabled() stays true.
    state = UiPresetConnector::Disabled;
    connector->updateUiFromPreset();
    EXPECT_FALSE(group->isCheckable());
    EXPECT_TRUE(group->isEnabled());
}

TEST_F(ConnectorTest, CheckersFollowTheValuesTheyReadAndNothingElse)
{
    auto *label = new QLabel(&form);
    int runs = 0;
    // addChecker() runs the checker at once, so runs is 1 before any change. The connector records
    // the addresses read through the proxy, and a later change of one of them runs it again.
    connector->addChecker(label, [&runs](const UiPresetConnector::PresetProxy &proxy) {
        ++runs;
        return proxy.read(EvenCountPreset::value(1, "active")).toBool() ? UiPresetConnector::Enabled
                                                                        : UiPresetConnector::Disabled;
    });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(label->isEnabled());

    // Outside the base address (output 0): no box there, but the checker runs.
    preset->writeValue(value(1, "active"), true);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(label->isEnabled());

    // Neither address was read by the checker: the first has another tag, the second another
    // output. The count of runs stays at 2.
    preset->writeValue(value(1, "gain"), 2.0);
    preset->writeValue(value(0, "active"), true);
    EXPECT_EQ(runs, 2);
}

// Values from the surroundings that all change at once, announced at their common key "context/source".
class SourceContext : public PresetContext
{
public:
    static TreeItemAddress key() { return TreeItemAddress {"context", "source"}; }
    static TreeItemAddress gain() { return key().child("gain"); }

    QVariant readValue(const TreeItemAddress &address) const override
    {
        // While present, the key itself reads as true and the gain as 3.0. While absent, both give
        // an invalid QVariant.
        return hasAddress(address) ? QVariant(address == key() ? QVariant(true) : QVariant(3.0)) : QVariant();
    }
    bool hasAddress(const TreeItemAddress &address) const override
    {
        return present && (address == key() || address == gain());
    }
    void setPresent(bool on)
    {
        // The flag is set before the signal, because checkers read the context while valueChanged
        // is being emitted. Only the key is announced, although the gain below it appears or
        // vanishes with it.
        present = on;
        emit valueChanged(key());
    }

    bool present = false;
};

TEST_F(ConnectorTest, CheckersReadingBelowAChangedKeyRunAgain)
{
    auto *context = new SourceContext;
    // As a child of the preset, the context is deleted together with it.
    context->setParent(preset.get());
    preset->setContext(context);
    auto *label = new QLabel(&form);
    // The address must be set before the checker is added, since the checker runs at once and asks
    // for myAddress().
    UiPresetConnector::setRelativeBoxAddr(label, SourceContext::gain());
    // With an empty base the relative address is already the full one, "context/source/gain".
    connector->setBaseAddr(TreeItemAddress());
    connector->addChecker(label, [](const UiPresetConnector::PresetProxy &proxy) {
        return proxy.read(proxy.myAddress()).isValid() ? UiPresetConnector::Enabled : UiPresetConnector::Disabled;
    });
    EXPECT_FALSE(label->isEnabled());
    // The signal names "context/source" but the checker read "context/source/gain". An exact
    // comparison of addresses would miss it; a change has to count for everything below its key.
    context->setPresent(true);
    EXPECT_TRUE(label->isEnabled());
    context->setPresent(false);
    EXPECT_FALSE(label->isEnabled());
    // A change elsewhere is no change of it.
    preset->writeValue(value(0, "gain"), 2.0);
    EXPECT_FALSE(label->isEnabled());
}

TEST_F(ConnectorTest, BatchReadsRecordTheirPatternAndHiddenStateApplies)
{
    auto *label = new QLabel(&form);
    // isVisible() is true only when the parent window is visible too, so the form is shown before
    // the label is checked.
    form.show();
    int runs = 0;
    connector->addChecker(label, [&runs](const UiPresetConnector::PresetProxy &proxy) {
        ++runs;
        // The wildcard stands for the output index, so the list holds the count of both outputs.
        // What is remembered must be the pattern, so that a later write to any output's count runs
        // the checker again.
        const QVariantList counts = proxy.readBatch({"device", "output", TreeItemBatchAddress::Wildcard(), "count"});
        return counts.size() == 2 && counts.at(1).toInt() > 4 ? UiPresetConnector::Hidden : UiPresetConnector::Enabled;
    });
    EXPECT_TRUE(label->isVisible());
    // The second count goes from 4 to 8. Only values above 4 hide the label, so this is the first
    // answer of Hidden.
    preset->writeValue(value(1, "count"), 8);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(ConnectorTest, CheckerAnsweringNoStateLeavesTheWidget)
{
    auto *button = new QPushButton(&form);
    // The button starts disabled so that an empty state treated as Enabled would be noticed.
    button->setEnabled(false);
    form.show();
    connector->addChecker(button, [](const UiPresetConnector::PresetProxy &) { return State(0); });
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isVisible());
}

TEST_F(ConnectorTest, ProxyAnswersForTheWidget)
{
    auto *box = new QSpinBox(&form);
    UiPresetConnector::setRelativeBoxAddr(box, {"count"});
    // Set inside the checker, so the test cannot pass without its expectations having run.
    bool checked = false;
    connector->addChecker(box, [&](const UiPresetConnector::PresetProxy &proxy) {
        EXPECT_EQ(proxy.myAddress(), value(0, "count"));
        EXPECT_FALSE(proxy.read(value(3, "count")).isValid()); // not held, but described
        EXPECT_TRUE(proxy.hasAddressDescripton(value(3, "count")));
        // Output 4 is outside the description, while output 3 is described but not among the two
        // outputs held. The proxy thus tells "not there now" from "never possible".
        EXPECT_FALSE(proxy.hasAddressDescripton(value(4, "count")));
        checked = true;
        return UiPresetConnector::Enabled;
    });
    EXPECT_TRUE(checked);
}

TEST_F(ConnectorTest, PassiveBoxWaitsForApply)
{
    auto *gain = new QDoubleSpinBox(&form);
    gain->setRange(-20, 20);
    QPushButton apply, revert;
    connector->addPassiveBox(gain, {"gain"});
    connector->setButtons(&apply, &revert);
    connector->updateUiFromPreset();
    EXPECT_FALSE(apply.isEnabled());
    EXPECT_FALSE(revert.isEnabled());

    // The edit marks the box as dirty and enables both buttons, but the preset still reads 0.0
    // until apply is clicked.
    gain->setValue(3);
    EXPECT_TRUE(gain->property("dirty").toBool());
    EXPECT_TRUE(apply.isEnabled());
    EXPECT_TRUE(revert.isEnabled());
    EXPECT_EQ(preset->readValue(value(0, "gain")).toDouble(), 0.0);

    QSignalSpy submitted(connector, &UiPresetConnector::submittedChangesToPreset);
    apply.click();
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_EQ(preset->readValue(value(0, "gain")).toDouble(), 3.0);
    EXPECT_FALSE(gain->property("dirty").toBool());
    EXPECT_FALSE(apply.isEnabled());
    EXPECT_FALSE(revert.isEnabled());

    // Reverting goes back to the value in the preset, which is the 3.0 applied before and not the
    // 0.0 the box first showed.
    gain->setValue(-5);
    revert.click();
    EXPECT_EQ(gain->value(), 3.0);
    EXPECT_FALSE(gain->property("dirty").toBool());
    EXPECT_FALSE(apply.isEnabled());
}

TEST_F(ConnectorTest, PassiveBoxStaysDirtyWhenTheRulesStoreAnotherValue)
{
    auto *count = new QDoubleSpinBox(&form);
    count->setRange(0, 20);
    QPushButton apply;
    connector->addPassiveBox(count, {"count"});
    // The second button is optional; a null pointer leaves the form without revert.
    connector->setButtons(&apply, nullptr);
    connector->updateUiFromPreset();
    // Applying 7 stores 6. A plain box would jump to 6; a passive one keeps 7 and stays dirty,
    // since what it shows is still not what is stored.
    count->setValue(7);
    apply.click();
    EXPECT_EQ(preset->readValue(value(0, "count")).toInt(), 6);
    EXPECT_EQ(count->value(), 7);
    EXPECT_TRUE(count->property("dirty").toBool());
    EXPECT_TRUE(apply.isEnabled());
}

// A held box with fewer decimals or a narrower range than the stored value: it shows the value rounded or clamped, but
// it is not changed by that, and applying another box's edit must not store its rounded or clamped value.
TEST_F(ConnectorTest, PassiveBoxShowingAFinerValueKeepsIt)
{
    const struct
    {
        const char *name;
        int decimals;
        double minimum, maximum;
        double stored;
        double edited;
    } cases[] = {
        {"rounded to one decimal", 1, -20, 20, 2.25, 3.0},
        {"rounded to whole numbers", 0, -20, 20, -3.5, -7.0},
        {"clamped at the top", 2, -10, 10, 15.0, 8.0},
        {"clamped at the bottom", 2, 0, 10, -1.5, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left other values, so both are written again before the boxes are
        // loaded.
        preset->writeValue(value(0, "count"), 4);
        preset->writeValue(value(0, "gain"), c.stored);
        QWidget page;
        auto *gain = new QDoubleSpinBox(&page);
        // The decimals come before the range, because a QDoubleSpinBox rounds its limits to the
        // decimals it has at that moment.
        gain->setDecimals(c.decimals);
        gain->setRange(c.minimum, c.maximum);
        auto *count = new QDoubleSpinBox(&page);
        count->setRange(0, 20);
        QPushButton apply;
        UiPresetConnector *held = new UiPresetConnector(preset.get());
        held->setBaseAddr(output(0));
        held->addPassiveBox(gain, {"gain"});
        held->addPassiveBox(count, {"count"});
        held->setButtons(&apply, nullptr);
        held->updateUiFromPreset();
        // Loading 15.0 into a box that ends at 10 leaves the box at 10. The difference between
        // shown and stored value alone must therefore not mark it dirty.
        EXPECT_FALSE(gain->property("dirty").toBool());
        EXPECT_FALSE(apply.isEnabled());

        count->setValue(8);
        EXPECT_FALSE(gain->property("dirty").toBool());
        // Only the dirty box may be written. If apply wrote every box, the stored 15.0 would
        // become 10 and 2.25 would lose its second decimal.
        apply.click();
        EXPECT_EQ(preset->readValue(value(0, "count")).toInt(), 8);
        EXPECT_DOUBLE_EQ(preset->readValue(value(0, "gain")).toDouble(), c.stored);

        // An edit of the box itself is stored.
        gain->setValue(c.edited);
        EXPECT_TRUE(gain->property("dirty").toBool());
        apply.click();
        EXPECT_DOUBLE_EQ(preset->readValue(value(0, "gain")).toDouble(), c.edited);
        EXPECT_FALSE(gain->property("dirty").toBool());
        delete held;
    }
}

// A held impedance of 4.26 ohm shows as 4.3: typing 4.3 is an edit to be applied, while an edit that is cancelled
// leaves the finer value to the apply of another box.
TEST(ConnectorFinerStepTest, TypingTheNumberAPassiveBoxShowsAppliesIt)
{
    DevicePreset preset(&EmbeddedPresetDescriptions::amplifier());
    preset.setNOutputs(1);
    const TreeItemAddress impedance = outputAddress(0).child("impedance");
    const TreeItemAddress gain = outputAddress(0).child("extgain");
    const struct
    {
        const char *name;
        bool keyboardTracking;
        int decimals;
        const char *keys;
        double typed;
    } cases[] = {
        {"value taken at each key", true, 1, "4.3", 4.3},
        {"value taken when typing ends", false, 1, "4.3", 4.3},
        {"whole numbers", true, 0, "4", 4.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends with the typed number stored, so the finer 4.26 is put back first.
        preset.writeValue(impedance, 4.26);
        preset.writeValue(gain, 26.0);
        QWidget page;
        auto *box = new QDoubleSpinBox(&page);
        box->setKeyboardTracking(c.keyboardTracking);
        box->setDecimals(c.decimals);
        box->setRange(0, 655);
        auto *other = new QDoubleSpinBox(&page);
        other->setDecimals(1);
        other->setRange(0, 650);
        QPushButton apply, cancel;
        auto *connector = new UiPresetConnector(&preset);
        // No base address is set on this connector, so full addresses are passed as the relative
        // ones.
        connector->addPassiveBox(box, impedance);
        connector->addPassiveBox(other, gain);
        connector->setButtons(&apply, &cancel);
        connector->updateUiFromPreset();
        ASSERT_EQ(box->cleanText(), QLatin1String(c.keys));
        const auto type = [&] {
            box->selectAll();
            QTest::keyClicks(box, QLatin1String(c.keys));
            QTest::keyClick(box, Qt::Key_Return);
        };

        type();
        EXPECT_TRUE(box->property("dirty").toBool());
        EXPECT_TRUE(apply.isEnabled());
        // Cancel has to forget that text was typed, not just put the text back. A leftover mark
        // would make the next apply store 4.3 over 4.26 along with the gain.
        cancel.click();
        EXPECT_FALSE(box->property("dirty").toBool());
        other->setValue(30.0);
        apply.click();
        EXPECT_DOUBLE_EQ(preset.readValue(gain).toDouble(), 30.0);
        EXPECT_DOUBLE_EQ(preset.readValue(impedance).toDouble(), 4.26);

        // Typing again after the cancel counts as a fresh edit, and this time apply stores it.
        type();
        apply.click();
        EXPECT_DOUBLE_EQ(preset.readValue(impedance).toDouble(), c.typed);
        EXPECT_FALSE(box->property("dirty").toBool());
        EXPECT_FALSE(apply.isEnabled());
        delete connector;
    }
}

TEST_F(ConnectorTest, RangeBoxesTakeTheDescriptionRangeAndShowViolations)
{
    auto *gain = new QDoubleSpinBox(&form);
    auto *count = new QSpinBox(&form);
    connector->addBox(gain, {"gain"});
    connector->addBox(count, {"count"});
    // The range comes from the description at the box's address, so the box has to be added first.
    connector->initBoxRange(gain);
    connector->initBoxRange(count);
    EXPECT_EQ(gain->minimum(), -20);
    EXPECT_EQ(gain->maximum(), 20);
    EXPECT_EQ(count->maximum(), 20);
    connector->updateUiFromPreset();

    // The recommended limit follows the count, which is 4 here. The hard range of 20 lets the box
    // take 5, so it is only marked.
    gain->setValue(5); // recommended +-4
    EXPECT_TRUE(gain->property("isRangeViolated").toBool());
    count->setValue(6); // the range grows to +-6 and the preset says so
    EXPECT_FALSE(gain->property("isRangeViolated").toBool());
    // With a count of 0 the recommended range shrinks to nothing, so even -1 is outside it. The
    // mark changes although the gain itself was not touched by the second write.
    preset->writeValue(value(0, "gain"), -1.0);
    preset->writeValue(value(0, "count"), 0);
    EXPECT_TRUE(gain->property("isRangeViolated").toBool());

    // A full update that changes the value.
    preset->writeValue(value(0, "count"), 10);
    connector->setBaseAddr(output(1));
    connector->updateUiFromPreset();
    EXPECT_EQ(gain->value(), 0.0);
    EXPECT_FALSE(gain->property("isRangeViolated").toBool());
}

// The same value at another output, where the recommended range differs: the mark follows the address shown.
TEST_F(ConnectorTest, FullUpdateMarksARangeBoxWhoseValueStays)
{
    preset->writeValue(value(0, "gain"), 5.0); // recommended +-4
    preset->writeValue(value(1, "count"), 10);
    preset->writeValue(value(1, "gain"), 5.0); // recommended +-10
    auto *gain = new QDoubleSpinBox(&form);
    connector->addBox(gain, {"gain"});
    connector->initBoxRange(gain);
    connector->updateUiFromPreset();
    ASSERT_EQ(gain->value(), 5.0);
    ASSERT_TRUE(gain->property("isRangeViolated").toBool());

    const struct
    {
        int output;
        bool violated;
    } steps[] = {{1, false}, {0, true}};
    // The gain is 5.0 at both outputs, so the box emits no valueChanged when the base switches.
    // The full update must work out the mark again by itself: 5 fits +-10 at output 1 but not +-4
    // at output 0.
    for (const auto &step : steps) {
        connector->setBaseAddr(output(step.output));
        connector->updateUiFromPreset();
        EXPECT_EQ(gain->value(), 5.0);
        EXPECT_EQ(gain->property("isRangeViolated").toBool(), step.violated) << step.output;
    }

    // A form that binds its boxes anew for another output.
    delete connector;
    // The property stays on the widget when a connector goes, and the last step left it true. The
    // new connector has to clear it on its first full update.
    connector = new UiPresetConnector(preset.get());
    connector->setBaseAddr(output(1));
    connector->addBox(gain, {"gain"});
    connector->initBoxRange(gain);
    connector->updateUiFromPreset();
    EXPECT_FALSE(gain->property("isRangeViolated").toBool());
}

TEST_F(ConnectorTest, BoxWithoutItsAddressIsIgnored)
{
    auto *box = new QSpinBox(&form);
    box->setRange(0, 20);
    box->setValue(9);
    connector->addBox(box, {"count"});
    connector->setBaseAddr(output(3)); // not held: two outputs
    connector->updateUiFromPreset();
    EXPECT_EQ(box->value(), 9);
    description.writes = 0;
    // The box has no address to write to, so the edit stays in the widget and no write is
    // attempted.
    box->setValue(11);
    EXPECT_EQ(description.writes, 0);
}

TEST_F(ConnectorTest, DeletedWidgetIsForgotten)
{
    auto *box = new QSpinBox(&form);
    auto *label = new QLabel(&form);
    connector->addBox(box, {"count"});
    connector->addChecker(label, [](const UiPresetConnector::PresetProxy &proxy) {
        return proxy.read(EvenCountPreset::value(0, "count")).toInt() ? UiPresetConnector::Enabled
                                                                      : UiPresetConnector::Hidden;
    });
    // Both widgets watch the count of output 0. The write and the full update below would reach
    // freed memory if the connector still held either of them.
    delete box;
    delete label;
    EXPECT_TRUE(preset->writeValue(value(0, "count"), 8));
    connector->updateUiFromPreset();
}

TEST_F(ConnectorTest, ReaddressedWidgetsAreReadAndWrittenAtTheirNewAddress)
{
    // Two ways of giving a new address: the connector's static function, and the "addr" property
    // set directly on the widget.
    const std::function<void(QWidget *, const TreeItemAddress &)> readdressings[] = {
        UiPresetConnector::setRelativeBoxAddr,
        [](QWidget *widget, const TreeItemAddress &address) {
            widget->setProperty("addr", QVariant::fromValue(address));
        },
    };
    for (const auto &readdress : readdressings) {
        // The end of the first round leaves the base at output 0, so it is set back before the
        // relative addresses below are used.
        connector->setBaseAddr({"device"});
        auto *box = new QDoubleSpinBox(&form);
        connector->addBox(box, {"output", 0, "count"});
        connector->initBoxRange(box);
        auto *label = new QLabel(&form);
        UiPresetConnector::setRelativeBoxAddr(label, {"output", 0, "count"});
        TreeItemAddress checkedAddress;
        connector->addChecker(label, [&checkedAddress](const UiPresetConnector::PresetProxy &proxy) {
            checkedAddress = proxy.myAddress();
            return UiPresetConnector::Enabled;
        });
        preset->writeValue(value(0, "count"), 4);
        preset->writeValue(value(1, "gain"), -7.0);
        connector->updateUiFromPreset();
        ASSERT_EQ(box->value(), 4.0);
        ASSERT_EQ(box->minimum(), 0.0);

        // The new address also has another tag, so value and range both have to change with it.
        readdress(box, {"output", 1, "gain"});
        readdress(label, {"output", 1, "gain"});
        connector->updateUiFromPreset();
        // The new range must be in place before the value: with the old minimum of 0 the box would
        // clamp -7 to 0.
        EXPECT_EQ(box->value(), -7.0);
        EXPECT_EQ(box->minimum(), -20.0); // the range of the new address's tag
        EXPECT_EQ(checkedAddress, value(1, "gain"));
        box->setValue(3.0);
        EXPECT_EQ(preset->readValue(value(1, "gain")).toDouble(), 3.0);
        // The old address must neither receive the edit nor feed the box any longer, which the
        // write of 8 below checks.
        EXPECT_EQ(preset->readValue(value(0, "count")).toInt(), 4);
        preset->writeValue(value(0, "count"), 8);
        EXPECT_EQ(box->value(), 3.0);
        preset->writeValue(value(1, "gain"), -2.0);
        EXPECT_EQ(box->value(), -2.0);

        // A new base address applies to the new relative address.
        preset->writeValue(value(0, "gain"), 1.5);
        connector->setBaseAddr({"device", "output", 0});
        readdress(box, {"gain"});
        connector->updateUiFromPreset();
        EXPECT_EQ(box->value(), 1.5);
        delete box;
        delete label;
    }
}

TEST_F(ConnectorTest, AWidgetMadeAfterADeletedOneReadsItsOwnAddress)
{
    preset->writeValue(value(1, "count"), 10);
    connector->setBaseAddr({"device"});
    // A new widget may take the memory of one deleted before; here each one surely does.
    alignas(QSpinBox) unsigned char memory[sizeof(QSpinBox)];
    // The rounds alternate between output 0 and output 1 at one and the same memory address.
    // Anything remembered by pointer from the last round would read and write the other output.
    for (int round = 0; round < 4; ++round) {
        const int output = round % 2;
        auto *box = new (memory) QSpinBox(&form);
        box->setRange(0, 20);
        connector->addBox(box, {"output", output, "count"});
        connector->updateUiFromPreset();
        EXPECT_EQ(box->value(), output ? 10 : 4) << round;
        box->setValue(output ? 12 : 6);
        EXPECT_EQ(preset->readValue(value(output, "count")).toInt(), output ? 12 : 6) << round;
        // Puts both counts back to what the following rounds expect to load, 4 and 10.
        preset->writeValue(value(0, "count"), 4);
        preset->writeValue(value(1, "count"), 10);
        // The memory is not from the heap, so the destructor is called directly instead of delete.
        // It also takes the box off the form, which would otherwise try to delete it later.
        box->~QSpinBox();
    }
}

TEST_F(ConnectorTest, ReboundPresetFeedsTheBoxes)
{
    auto *box = new QSpinBox(&form);
    box->setRange(0, 20);
    connector->addBox(box, {"count"});
    DevicePreset other(&description);
    other.writeValue(value(0, "count"), 14);
    // The connector moves to the other preset with its boxes and becomes its child. The boxes are
    // not loaded by this in the test; updateUiFromPreset() follows.
    connector->resetPreset(&other);
    EXPECT_EQ(connector->parent(), &other);
    connector->updateUiFromPreset();
    EXPECT_EQ(box->value(), 14);
    // The old preset still exists and changes, but its signals must no longer reach the box.
    preset->writeValue(value(0, "count"), 2);
    EXPECT_EQ(box->value(), 14);
    box->setValue(16);
    EXPECT_EQ(other.readValue(value(0, "count")).toInt(), 16);
    connector->setParent(nullptr);
    delete connector;
}

using ConnectorDeathTest = ConnectorTest;

TEST_F(ConnectorDeathTest, RangeOfAnUnsupportedWidgetStopsTheProgram)
{
    auto *check = new QCheckBox(&form);
    connector->addBox(check, {"active"});
    // GoogleTest runs the statement in a child process, so the stop does not end the test program,
    // and looks for the message in that process's error output. Adding a check box is fine; only
    // asking for its range stops the program.
    EXPECT_DEATH(connector->initBoxRange(check), "initBoxRange not implemented for this type!");
}

} // namespace
