// The "Inputs" pane over the real working project database with the preset manager and the embedded descriptions
// of the amplifier family; the available inputs come from a context laid over the project's.

#include "zubdeveloper/window/configurationpanefixture.h"

#include "modelgui/cautiousdoublespinbox.h"
#include "presetlogic/zubpresetcontext.h"
#include "zubdeveloper/window/inputconfigurationwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

namespace test_inputconfigurationwidget {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Zub::HardwareInput;

namespace {

// The project's context with the available inputs replaced.
class AvailableInputsContext : public PresetContext
{
public:
    // The project's context is not owned and must outlive this one. Its change signals are not
    // passed on: setInputs() is the one place here that emits valueChanged().
    explicit AvailableInputsContext(PresetContext *project)
        : m_project(project)
    {
    }

    QVariant readValue(const TreeItemAddress &address) const override
    {
        // Only this address is answered from the list; all other reads go to the project's
        // context.
        if (address == availableInputs())
            return QVariant::fromValue(inputs);
        return m_project->readValue(address);
    }
    // Also asked of the project for the available inputs, as only their value is replaced and not
    // their address.
    bool hasAddress(const TreeItemAddress &address) const override { return m_project->hasAddress(address); }

    // Stores the list before the signal goes out, because a listener that reads the address in
    // response must already get the new inputs.
    void setInputs(const QList<HardwareInput> &available)
    {
        inputs = available;
        emit valueChanged(availableInputs());
    }

    static TreeItemAddress availableInputs()
    {
        return ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs);
    }

    // Public so that startWithInputs() can fill it before the context is in use, without
    // announcing a change.
    QList<HardwareInput> inputs;

private:
    PresetContext *m_project;
};

QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Asks for the widget's own hidden flag. isVisible() would also depend on the parents, so a row
// inside a hidden group could not be judged by itself.
bool shown(const QWidget *widget)
{
    return !widget->isHidden();
}

} // namespace

class InputPaneTest : public ConfigurationPaneTest<InputConfigurationWidget>
{
protected:
    // The order matters: first the pane that reads through the context goes, then the project gets
    // its own context back, and only then does the base fixture tear down the rest. The replacing
    // context is a member of this class and would otherwise be destroyed while the working preset
    // still points to it.
    void TearDown() override
    {
        pane.reset();
        // Tests that start with startEmpty() or startWithRows() have replaced no context, so there
        // is nothing to put back.
        if (manager && projectContext)
            working()->setContext(projectContext);
        ConfigurationPaneTest::TearDown();
    }

    // Must run before showPane(), so that the pane is filled from the given inputs from the
    // beginning.
    void startWithInputs(const QList<HardwareInput> &available)
    {
        startEmpty();
        projectContext = working()->context();
        context = std::make_unique<AvailableInputsContext>(projectContext);
        context->inputs = available;
        working()->setContext(context.get());
    }

    // Stays null unless startWithInputs() has run; TearDown() relies on that.
    PresetContext *projectContext = nullptr;
    std::unique_ptr<AvailableInputsContext> context;
};

// One list of available inputs and what the pane must make of it: the texts of the choices in
// their order, and which rows are shown.
struct AvailableInputsCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    QList<HardwareInput> inputs;
    QStringList texts;
    bool aes;
    bool dante;
    // The group itself, then its AES-for-Dante row.
    bool fallbacks;
    // Expected only where the list has both an AES and a Dante input, as in "aes_and_dante".
    bool aesFallback;
};

class AvailableInputsTest : public InputPaneTest, public ::testing::WithParamInterface<AvailableInputsCase>
{
protected:
    void expectPane(const AvailableInputsCase &c)
    {
        // Goes by the preset's outputs and not by the number of combo boxes in the pane.
        for (int o = 0; o < nPresetOutputs(working()); ++o) {
            QComboBox *combo = pane->inputCombos().at(o);
            EXPECT_EQ(comboTexts(combo), c.texts) << o;
            // With one input or none there is nothing to choose: "single" shows its one text in a
            // disabled box.
            EXPECT_EQ(combo->isEnabled(), c.inputs.size() > 1) << o;
        }
        EXPECT_EQ(shown(pane->aesGainBox()), c.aes);
        EXPECT_EQ(shown(pane->aesLabel()), c.aes);
        EXPECT_EQ(shown(pane->danteGainBox()), c.dante);
        EXPECT_EQ(shown(pane->danteLabel()), c.dante);
        EXPECT_TRUE(shown(pane->analogGainBox()));
        EXPECT_EQ(shown(pane->fallbacksGroup()), c.fallbacks);
        EXPECT_FALSE(pane->fallbacksGroup()->isCheckable());
        EXPECT_EQ(shown(pane->aesFallbackBox()), c.aesFallback);
        EXPECT_EQ(shown(pane->aesFallbackLabel()), c.aesFallback);
        // Holds even where the group is hidden, as in "single", because shown() looks at the row's
        // own flag: the group as a whole is hidden, not this row.
        EXPECT_TRUE(shown(pane->analogFallbackBox()));
    }
};

TEST_P(AvailableInputsTest, ChoicesRowsAndFallbacksFollowTheAvailableInputs)
{
    const AvailableInputsCase c = GetParam();
    startWithInputs(c.inputs);
    showPane();
    expectPane(c);

    // The same from another list, when the context announces the change.
    context->setInputs({});
    // Emptying the list first makes sure that the second expectPane() sees choices refilled by the
    // signal and not those left from the start.
    for (QComboBox *combo : pane->inputCombos().mid(0, nPresetOutputs(working())))
        EXPECT_EQ(combo->count(), 0);
    context->setInputs(c.inputs);
    expectPane(c);
}

// The lists differ in what they switch on. Aes1 brings the AES row and the fallbacks, while Aes2
// alone, in "second_aes_only", brings neither although it can be chosen.
INSTANTIATE_TEST_SUITE_P(
    Lists, AvailableInputsTest,
    ::testing::ValuesIn(std::vector<AvailableInputsCase> {
        {"device_settings_analog_and_aes",
         {Zub::User1, Zub::User2, Zub::UserSum, Zub::Analog1, Zub::Aes1},
         {QStringLiteral("Device Setting 1"), QStringLiteral("Device Setting 2"), QStringLiteral("Device Setting 1+2"),
          QStringLiteral("Fixed to Analog 1"), QStringLiteral("Fixed to AES 1")},
         true, false, true, false},
        {"single", {Zub::Analog1}, {QStringLiteral("Fixed to Analog 1")}, false, false, false, false},
        {"empty", {}, {}, false, false, false, false},
        {"second_aes_only", {Zub::Analog1, Zub::Aes2}, {QStringLiteral("Fixed to Analog 1"), QStringLiteral("Fixed to AES 2")},
         false, false, false, false},
        {"dante",
         {Zub::User3, Zub::Ultimo1, Zub::UltimoSum12},
         {QStringLiteral("Device Setting 3"), QStringLiteral("Fixed to Dante 1"), QStringLiteral("Fixed to Dante 1+2")},
         false, true, true, false},
        {"aes_and_dante",
         {Zub::Aes1, Zub::Ultimo1},
         {QStringLiteral("Fixed to AES 1"), QStringLiteral("Fixed to Dante 1")},
         true, true, true, true},
    }),
    [](const ::testing::TestParamInfo<AvailableInputsCase> &info) { return std::string(info.param.name); });

TEST_F(InputPaneTest, TheChoiceShowsAndWritesTheStoredInput)
{
    startWithInputs({Zub::User1, Zub::Analog1, Zub::Analog2, Zub::Aes1});
    // Stored before the pane exists, so the text checked below comes from filling the pane and not
    // from a change signal.
    working()->writeValue(outputAddress(1).child(Inputtype), int(Zub::Analog2));
    showPane();
    QComboBox *combo = pane->inputCombos().at(1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Fixed to Analog 2"));

    // Looks the entry up by its data, the number of the input, which is also what the output
    // stores.
    combo->setCurrentIndex(combo->findData(int(Zub::Aes1)));
    EXPECT_EQ(working()->readValue(outputAddress(1).child(Inputtype)).toInt(), int(Zub::Aes1));
    // Refilling the choices writes nothing.
    context->setInputs({Zub::User1, Zub::Analog1});
    EXPECT_EQ(working()->readValue(outputAddress(1).child(Inputtype)).toInt(), int(Zub::Aes1));
    // The stored Aes1 is no longer offered, so the box shows no choice at all. Falling back to the
    // first entry would display an input the output does not have.
    EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(InputPaneTest, ASwitchedOffOutputStaysShown)
{
    startEmpty();
    ASSERT_GE(nPresetOutputs(working()), 2);
    showPane();
    // Switched off while the pane is shown, so a pane that hid unused outputs would do so here.
    working()->writeValue(outputAddress(1).child(Inputtype), int(Zub::Off));
    ASSERT_TRUE(Zub::isOutputOff(working(), 1));
    EXPECT_TRUE(pane->outputWidgets().at(1)->isVisible());
    EXPECT_TRUE(pane->isOutputDisplayed(1));
}

TEST_F(InputPaneTest, TheCopyLeavesFallbacksAndUserFlagsAlone)
{
    startWithRows();
    // Changes to this preset take effect in the table only with savePresetToRow() below.
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    target->writeValue(deviceAddress().child(FallbackToAnalog), true);
    target->writeValue(outputAddress(0).child(IsSpecial), true);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));

    working()->writeValue(deviceAddress().child(AnalogGain), -7.5);
    working()->writeValue(deviceAddress().child(AesGain), -3.0);
    working()->writeValue(deviceAddress().child(UltimoGain), -2.0);
    working()->writeValue(outputAddress(0).child(Inputtype), int(Zub::Aes1));
    // The fallbacks and the special flag are the opposite of the target's, so a copy that took
    // them along would be noticed. The gains and the input type, in contrast, must arrive.
    working()->writeValue(deviceAddress().child(FallbackToAnalog), false);
    working()->writeValue(deviceAddress().child(FallbackToAes), true);
    working()->writeValue(outputAddress(0).child(IsSpecial), false);
    showPane();

    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    EXPECT_DOUBLE_EQ(copied->readValue(deviceAddress().child(AnalogGain)).toDouble(), -7.5);
    EXPECT_DOUBLE_EQ(copied->readValue(deviceAddress().child(AesGain)).toDouble(), -3.0);
    EXPECT_DOUBLE_EQ(copied->readValue(deviceAddress().child(UltimoGain)).toDouble(), -2.0);
    EXPECT_EQ(copied->readValue(outputAddress(0).child(Inputtype)).toInt(), int(Zub::Aes1));
    EXPECT_TRUE(copied->readValue(deviceAddress().child(FallbackToAnalog)).toBool());
    EXPECT_FALSE(copied->readValue(deviceAddress().child(FallbackToAes)).toBool());
    EXPECT_TRUE(copied->readValue(outputAddress(0).child(IsSpecial)).toBool());
}

TEST_F(InputPaneTest, TheCopyLeavesEachInputOfTheTargetItsEqsWhenTheOutputsSwapTheirInputs)
{
    startWithRows();
    // Output 0 gets Analog1, output 1 gets Aes1 and further outputs are off. That makes two
    // inputs, with Aes1 at position 1.
    const QList<int> types {int(Zub::Analog1), int(Zub::Aes1)};
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    for (int o = 0; o < nPresetOutputs(target.get()); ++o)
        target->writeValue(outputAddress(o).child(Inputtype), types.value(o, int(Zub::Off)));
    ASSERT_EQ(nPresetInputs(target.get()), 2);
    target->setNChildren(inputAddress(1), QString(Eq), 2);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));
    // Reversed by the index 1 - o: output 0 takes Aes1, output 1 takes Analog1. Output 2 asks for
    // index -1, for which value() returns the default, Off.
    for (int o = 0; o < nPresetOutputs(working()); ++o)
        working()->writeValue(outputAddress(o).child(Inputtype), types.value(1 - o, int(Zub::Off)));
    showPane();

    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(nPresetInputs(copied.get()), 2);
    // Though the outputs have swapped, Aes1 is still the input at position 1 and has kept its two
    // EQs.
    EXPECT_EQ(copied->readValue(inputAddress(1).child(Inputtype)).toInt(), int(Zub::Aes1));
    EXPECT_EQ(copied->nChildren(inputAddress(1), Eq), 2);
}

struct ReroutingCase
{
    const char *name;
    // The input of each output, in the target and then in the working preset; Off for the other outputs.
    QList<HardwareInput> target;
    // Uses the same inputs as the target in another order, since the test looks up each copied
    // input among those the target had.
    QList<HardwareInput> working;
};

// The settings are computed from the position, so that each input is recognizable afterwards:
// position 0 has -1.5, 20, inverted and 1 EQ, position 1 has -3.0, 40, not inverted and 2 EQs.
class CopyReroutingTest : public InputPaneTest, public ::testing::WithParamInterface<ReroutingCase>
{
protected:
    // Settings that tell the target's inputs apart, by their position before the copy.
    static double gain(int i) { return -1.5 * (i + 1); }
    static int delay(int i) { return 20 * (i + 1); }
    static bool inverted(int i) { return i % 2 == 0; }
    static int eqs(int i) { return i + 1; }

    // Outputs beyond the end of the list are switched off, so they add no input.
    static void route(DevicePreset *preset, const QList<HardwareInput> &types)
    {
        for (int o = 0; o < nPresetOutputs(preset); ++o)
            preset->writeValue(outputAddress(o).child(Inputtype), int(types.value(o, Zub::Off)));
    }
};

TEST_P(CopyReroutingTest, EveryInputTheTargetHadKeepsItsSettingsAndEqs)
{
    const ReroutingCase c = GetParam();
    startWithRows();
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    ASSERT_GE(nPresetOutputs(target.get()), c.target.size());
    // Comes before the settings, because the routing decides which inputs the preset has and at
    // which positions.
    route(target.get(), c.target);
    // From input type to position before the copy. The type is the key because the copy may leave
    // an input at another position.
    QHash<int, int> positionBefore;
    for (int i = 0; i < nPresetInputs(target.get()); ++i) {
        positionBefore.insert(target->readValue(inputAddress(i).child(Inputtype)).toInt(), i);
        target->writeValue(inputAddress(i).child(Gain), gain(i));
        target->writeValue(inputAddress(i).child(Delay), delay(i));
        target->writeValue(inputAddress(i).child(PhaseInversion), inverted(i));
        target->setNChildren(inputAddress(i), QString(Eq), eqs(i));
    }
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));
    route(working(), c.working);
    showPane();

    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    for (int o = 0; o < c.working.size(); ++o)
        EXPECT_EQ(copied->readValue(outputAddress(o).child(Inputtype)).toInt(), int(c.working.at(o))) << o;
    ASSERT_EQ(nPresetInputs(copied.get()), nPresetInputs(working()));
    for (int i = 0; i < nPresetInputs(copied.get()); ++i) {
        const int type = copied->readValue(inputAddress(i).child(Inputtype)).toInt();
        ASSERT_TRUE(positionBefore.contains(type)) << type;
        // The expected values follow the input and not its place: one that was at position 2 must
        // still have -4.5, 60, inverted and 3 EQs, wherever it is now.
        const int before = positionBefore.value(type);
        EXPECT_DOUBLE_EQ(copied->readValue(inputAddress(i).child(Gain)).toDouble(), gain(before)) << type;
        EXPECT_EQ(copied->readValue(inputAddress(i).child(Delay)).toInt(), delay(before)) << type;
        EXPECT_EQ(copied->readValue(inputAddress(i).child(PhaseInversion)).toBool(), inverted(before)) << type;
        EXPECT_EQ(copied->nChildren(inputAddress(i), Eq), eqs(before)) << type;
    }
}

// In both routings each output changes its input while the set of inputs stays the same, so no
// input may lose its settings.
INSTANTIATE_TEST_SUITE_P(
    Routings, CopyReroutingTest,
    ::testing::ValuesIn(std::vector<ReroutingCase> {
        {"two_outputs_swap", {Zub::Analog1, Zub::Aes1}, {Zub::Aes1, Zub::Analog1}},
        // The second output's old input is taken over for the first's on the way.
        {"three_outputs_rotate", {Zub::Analog1, Zub::Analog2, Zub::Aes1}, {Zub::Aes1, Zub::Analog1, Zub::Analog2}},
    }),
    [](const ::testing::TestParamInfo<ReroutingCase> &info) { return std::string(info.param.name); });

} // namespace test_inputconfigurationwidget
