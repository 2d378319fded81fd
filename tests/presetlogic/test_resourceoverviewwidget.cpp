/*
 * Checks the widget that shows a preset's resource use as progress bars beside a text of range
 * errors. updateBar and messageForReports are static and are tested alone, with chosen figures and
 * reports. The other widget tests hand a preset to a whole widget; some then change the preset or
 * the device and look at the bars again without another setPreset. Where the device type decides
 * which bars appear, the preset is given its context before the widget receives it.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "modelgui/palette.h"
#include "preset/preseterrorreport.h"
#include "presetlogic/abstractresource.h"
#include "presetlogic/resourcechecker.h"
#include "presetlogic/resourceoverviewwidget.h"
#include "presetlogic/zubdevicehelper.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresethelper.h"
#include "support/colourcontrast.h"
#include "support/desktoppalette.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace test_resourceoverviewwidget {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ZubTestPresets::setDirect;

// Gives updateBar chosen amounts with no preset behind them, among them a total of 0 and a use
// above the total.
class FixedResource final : public AbstractResource
{
public:
    FixedResource(int used, int total)
        : m_used(used)
        , m_total(total)
    {
    }
    int usedAmount() const override { return m_used; }
    int totalAmount() const override { return m_total; }

private:
    int m_used;
    int m_total;
};

struct BarCase
{
    int used;
    int total;
    // Points at the string in Palette, so the table holds no copy of the style sheet.
    const QString *styleSheet;
    // The expected position of the bar, which stops at the total: 2049 of 2048 stands at 2048.
    int value;
};

TEST(ResourceOverviewWidget, ColoursABarByTheShareUsed)
{
    // Nine tenths of 2048 is 1843.2, so 1843 is still good and 1844 almost full. Exactly full
    // counts as almost full, and one more as over full. A total of 0 is over full even with
    // nothing used, while 0 of 4 is good.
    const QList<BarCase> cases {
        {1843, 2048, &Palette::ResourceBarStyleSheetGood, 1843},
        {1844, 2048, &Palette::ResourceBarStyleSheetAlmostFull, 1844},
        {2048, 2048, &Palette::ResourceBarStyleSheetAlmostFull, 2048},
        {2049, 2048, &Palette::ResourceBarStyleSheetOverFull, 2048},
        {0, 0, &Palette::ResourceBarStyleSheetOverFull, 0},
        {0, 4, &Palette::ResourceBarStyleSheetGood, 0},
    };
    for (const BarCase &c : cases) {
        QProgressBar bar;
        // The resource is a temporary that ends with this statement, so the bar must have taken
        // over its figures by then.
        ResourceOverviewWidget::updateBar(&bar, FixedResource(c.used, c.total));
        EXPECT_EQ(bar.styleSheet(), *c.styleSheet) << c.used << " of " << c.total;
        EXPECT_EQ(bar.value(), c.value) << c.used << " of " << c.total;
        EXPECT_EQ(bar.maximum(), c.total);
        // The text keeps the true amount where the value is capped: "2049 / 2048".
        EXPECT_EQ(bar.format(), QStringLiteral("%1 / %2").arg(c.used).arg(c.total));
    }
}

// The chunks are fixed colours; the numbers on them are not left to the desktop's text colour, light on a dark
// desktop, where they would vanish on the yellow and red of a bar that is (almost) full.
TEST(ResourceOverviewWidget, BarNumbersReadOnLightAndDarkDesktops)
{
    // Has to live for the whole test: setPalette below changes the application, not one widget,
    // and a failing ASSERT can leave the loops early.
    const TestSupport::ApplicationPaletteGuard restore;
    const QPalette &desktop = restore.desktop();
    const struct
    {
        const char *desktop;
        QColor window;
        QColor base;
        QColor text;
    } desktops[] = {{"light", QColor(0xef, 0xef, 0xef), QColor(255, 255, 255), QColor(0, 0, 0)},
                    {"dark", QColor(0x2b, 0x2b, 0x2b), QColor(0x1e, 0x1e, 0x1e), QColor(0xe0, 0xe0, 0xe0)}};
    const struct
    {
        // The shares are about 5, 73, 95 and 103 per cent: two good bars, one almost full and one
        // over full. At 5 per cent the centred number stands on the empty part, in the full bars
        // on the chunk.
        int used;
        int total;
    } bars[] = {{100, 2048}, {1500, 2048}, {1950, 2048}, {2100, 2048}};
    for (const auto &d : desktops) {
        // Starts from the desktop's palette, so roles not set here keep the desktop's colours.
        QPalette palette = desktop;
        palette.setColor(QPalette::Window, d.window);
        palette.setColor(QPalette::WindowText, d.text);
        palette.setColor(QPalette::Base, d.base);
        palette.setColor(QPalette::Text, d.text);
        palette.setColor(QPalette::Button, d.window);
        palette.setColor(QPalette::ButtonText, d.text);
        // Set before the bar is made, so the bar is created under these colours.
        QApplication::setPalette(palette);
        for (const auto &b : bars) {
            QProgressBar bar;
            bar.resize(165, 24);
            ResourceOverviewWidget::updateBar(&bar, FixedResource(b.used, b.total));
            bar.show();
            // The picture is taken only once the window is exposed; if that does not happen in
            // time, the test ends here.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
            const QImage picture = bar.grab().toImage();
            const int width = bar.fontMetrics().horizontalAdvance(bar.text());
            // The number is centred, so its rectangle starts at half the space left over. Leaving
            // out 5 pixels above and below keeps the frame out of the measurement: of 24 rows 14
            // remain.
            const QRect text((bar.width() - width) / 2, 5, width, bar.height() - 10);
            EXPECT_GE(TestSupport::textContrast(picture, text), 4.5) << d.desktop << " desktop, " << b.used;
        }
    }
}

TEST(ResourceOverviewWidget, ListsTheErrorReports)
{
    const QString row = QStringLiteral("<tr><td><img src=\"://resources/warning_16x14.png\"/></td><td>%1</td></tr>");
    const TreeItemAddress targetDelay {TuvTags::Device, Output, 2, CrossoverFir, TargetDelay};
    const TreeItemAddress gain {TuvTags::Device, Output, 1, Gain};
    const TreeItemAddress xover {TuvTags::Device, XoverType};
    EXPECT_EQ(ResourceOverviewWidget::messageForReports({}),
              QStringLiteral("<h3 align=center>No range violations</h3>"));
    // Three forms of row. Code 3 on a target latency gives a readable name and an output number,
    // code 3 on another item gives its address, and another code gives the number followed by its
    // addresses. There is no preset to ask here, so output index 2 becomes "Out 3".
    EXPECT_EQ(
        ResourceOverviewWidget::messageForReports({{3, {targetDelay}}, {3, {gain}}, {1, {xover, gain}}}),
        QStringLiteral("<table>") + row.arg(QStringLiteral("\"Target Latency\" (Out 3) is out of range."))
            + row.arg(QStringLiteral("/device[0]/output[1]/gain[0] out of recommended range."))
            + row.arg(QStringLiteral("Preset Error Code 1: /device[0]/xover-type[0]: /device[0]/output[1]/gain[0]"))
            + QStringLiteral("</table>"));
}

// A latency out of range names its output as the output tabs do: beside a virtual output below, device/output[2] is
// "Out 2".
TEST(ResourceOverviewWidget, NamesTheOutputOfALatencyOutOfRangeAsItsTabDoes)
{
    const auto preset = ZubTestPresets::withLayout("vrr");
    const TreeItemAddress fir = outputAddress(2).child(CrossoverFir);
    setDirect(preset.get(), outputAddress(2).child(MeasurementId), 7);
    setDirect(preset.get(), fir.child(EqualizeMeasurement), true);
    setDirect(preset.get(), fir.child(Taps), 128);
    setDirect(preset.get(), fir.child(Active), true);
    // Far beyond what 128 taps without a pre-FIR delay can reach.
    setDirect(preset.get(), TreeItemAddress {TuvTags::Device, AutoPreDelay}, false);
    setDirect(preset.get(), fir.child(TargetDelay), 100.0);
    // Two preconditions: the preset does report the latency, and the helper does call this output
    // "Out 2". Without them a failure below could not be put down to the widget.
    ASSERT_TRUE(preset->errorReports().contains(PresetErrorReport {3, {fir.child(TargetDelay)}}));
    ASSERT_EQ(Zub::nameForOutput(preset.get(), 2), QStringLiteral("Out 2"));

    ResourceOverviewWidget widget;
    widget.setPreset(preset.get());
    const std::string message = widget.messageLabel()->text().toStdString();
    EXPECT_NE(message.find("\"Target Latency\" (Out 2) is out of range."), std::string::npos) << message;
    // "Out 3" is the index plus one, which is what messageForReports gives when it has no preset.
    EXPECT_EQ(message.find("Out 3"), std::string::npos) << message;
}

TEST(ResourceOverviewWidget, ShowsTheResourcesOfAnAmplifierPreset)
{
    // Declared first and so destroyed last: the preset is given a pointer to the project's
    // context, and the widget a pointer to the preset.
    ZubTestProject project;
    project.selectDevice(132);
    const auto preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    ASSERT_NE(preset, nullptr);
    preset->setContext(&project.context);
    ResourceOverviewWidget widget;
    widget.setPreset(preset.get());

    // The widget is never shown, so isVisible would be false for every bar; isHidden tells which
    // ones were hidden on purpose.
    for (QProgressBar *bar : {widget.delayMemBar(), widget.firTapsBar(), widget.biquadsBar(), widget.inputsBar()})
        EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(widget.firTapsBar()->format(), QStringLiteral("0 / 2048"));
    EXPECT_EQ(widget.inputsBar()->maximum(), 4);
    EXPECT_EQ(widget.delayMemBar()->maximum(), 9548);

    // A value change recomputes the bars.
    setDirect(preset.get(), outputAddress(0).child(CrossoverFir).child(Taps), 2049);
    // Only this second write makes the taps count, as an inactive FIR uses none however long it
    // is.
    setDirect(preset.get(), outputAddress(0).child(CrossoverFir).child(Active), true);
    EXPECT_EQ(widget.firTapsBar()->styleSheet(), Palette::ResourceBarStyleSheetOverFull);
    EXPECT_EQ(widget.firTapsBar()->format(), QStringLiteral("2049 / 2048"));

    // The device types whose presets cannot select missing inputs hide the inputs bar.
    project.selectDevice(128);
    // Tells the context which setting changed; the widget has to react to this without a new
    // setPreset.
    project.context.onProjectSettingChanged(QStringLiteral("device_type_id"));
    EXPECT_TRUE(widget.inputsBar()->isHidden());
    EXPECT_FALSE(widget.delayMemBar()->isHidden());
}

// No context is set here, so the choice of bars has to work without a device type from a project.
TEST(ResourceOverviewWidget, HidesTheAmplifierResourcesOfADspModulePreset)
{
    const auto preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-vk5.xml")));
    ASSERT_NE(preset, nullptr);
    ResourceOverviewWidget widget;
    widget.setPreset(preset.get());
    EXPECT_TRUE(widget.biquadsBar()->isHidden());
    EXPECT_TRUE(widget.delayMemBar()->isHidden());
    EXPECT_FALSE(widget.firTapsBar()->isHidden());
    EXPECT_EQ(widget.firTapsBar()->maximum(), 5200);
}

struct InputsCase
{
    int presetType;
    // Has to be a type for which the inputs bar is shown, as CountsTheInputsOfThePresetShown
    // asserts before it reads any figures.
    int deviceType;
};

class InputsBar : public testing::TestWithParam<InputsCase>
{
};

// Wherever the inputs bar is shown it counts the inputs of the preset being edited, whatever the preset's type.
TEST_P(InputsBar, CountsTheInputsOfThePresetShown)
{
    const InputsCase c = GetParam();
    ZubTestProject project;
    project.selectDevice(c.deviceType);
    const auto preset = ZubTestPresets::empty(c.presetType);
    ASSERT_NE(preset, nullptr);
    preset->setContext(&project.context);
    preset->setNChildren({TuvTags::Device}, Input, 1);
    ResourceOverviewWidget widget;
    widget.setPreset(preset.get());
    ASSERT_FALSE(widget.inputsBar()->isHidden());
    EXPECT_EQ(widget.inputsBar()->format(), QStringLiteral("1 / 4"));
    EXPECT_EQ(widget.inputsBar()->value(), 1);

    // A new input changes the structure of the tree and not a value, and has to reach the bar as
    // well.
    preset->setNChildren({TuvTags::Device}, Input, 2);
    ASSERT_EQ(preset->nInputs(), 2);
    EXPECT_EQ(widget.inputsBar()->format(), QStringLiteral("2 / 4"));
    EXPECT_EQ(widget.inputsBar()->value(), 2);
}

INSTANTIATE_TEST_SUITE_P(PresetTypes, InputsBar,
                         testing::Values(InputsCase {6500, 132}, InputsCase {6503, 154}, InputsCase {6401, 64}));

class AmplifierBars : public testing::TestWithParam<InputsCase>
{
};

// Every amplifier preset type runs in the same image, with its 32 biquads per output and its delay memory, and the
// project's preset list judges it by them: the bars show them for each type, not only for the first one.
TEST_P(AmplifierBars, ShowTheBiquadsAndTheDelayMemoryOfThePresetShown)
{
    const InputsCase c = GetParam();
    ZubTestProject project;
    project.selectDevice(c.deviceType);
    const auto preset = ZubTestPresets::empty(c.presetType);
    ASSERT_NE(preset, nullptr);
    preset->setContext(&project.context);
    preset->setNOutputs(1);
    // Without this the delay might cost nothing, as an output that is switched off takes no delay
    // memory.
    preset->itemForAddress(outputAddress(0).child(Inputtype))->setDataFromBinaryImported(int(Zub::Analog1));
    setDirect(preset.get(), outputAddress(0).child(Delay), 9600);
    // 20 EQs and three active filters of 10th order: 35 sections.
    preset->setNChildren(outputAddress(0), Eq, 20);
    preset->setNChildren(outputAddress(0), Filter, 3);
    for (int k = 0; k < 3; ++k) {
        setDirect(preset.get(), outputAddress(0).child(Filter, k).child(Active), true);
        // Active and Order are written because filters of each of the three preset types have
        // them, which does not hold for MaxOrder. Each filter costs 5 sections, so the output
        // needs 20 + 15 = 35.
        setDirect(preset.get(), outputAddress(0).child(Filter, k).child(Order), 10);
    }
    // Settles first that the checker itself finds the preset over budget, independently of what
    // the widget shows.
    ASSERT_FALSE(ResourceChecker(preset.get()).isOkay());

    ResourceOverviewWidget widget;
    widget.setPreset(preset.get());
    EXPECT_FALSE(widget.biquadsBar()->isHidden());
    EXPECT_FALSE(widget.delayMemBar()->isHidden());
    EXPECT_EQ(widget.biquadsBar()->format(), QStringLiteral("35 / 32"));
    EXPECT_EQ(widget.biquadsBar()->styleSheet(), Palette::ResourceBarStyleSheetOverFull);
    EXPECT_EQ(widget.delayMemBar()->format(), QStringLiteral("9600 / 9548"));
    EXPECT_EQ(widget.delayMemBar()->styleSheet(), Palette::ResourceBarStyleSheetOverFull);

    // Fewer EQs and a shorter delay bring both back within the device.
    preset->setNChildren(outputAddress(0), Eq, 10);
    setDirect(preset.get(), outputAddress(0).child(Delay), 1000);
    EXPECT_EQ(widget.biquadsBar()->format(), QStringLiteral("25 / 32"));
    EXPECT_EQ(widget.biquadsBar()->styleSheet(), Palette::ResourceBarStyleSheetGood);
    EXPECT_EQ(widget.delayMemBar()->format(), QStringLiteral("1000 / 9548"));
    EXPECT_EQ(widget.delayMemBar()->styleSheet(), Palette::ResourceBarStyleSheetGood);
}

INSTANTIATE_TEST_SUITE_P(PresetTypes, AmplifierBars,
                         testing::Values(InputsCase {6500, 132}, InputsCase {6503, 154}, InputsCase {6401, 64}));

TEST(ResourceOverviewWidget, HidesTheInputsBarForAmplifierTypesWithFixedInputs)
{
    // The range takes in one type on either side of the fixed ones, so 127, 132 and 135 must come
    // out as possible and the other six as not.
    for (int type = 127; type <= 135; ++type) {
        const bool fixed = type >= 128 && type <= 134 && type != 132;
        EXPECT_EQ(Zub::inputMisconfigurationPossible(type), !fixed) << type;
    }
}

} // namespace

} // namespace test_resourceoverviewwidget
