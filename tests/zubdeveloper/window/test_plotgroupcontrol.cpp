#include "presetlogic/defaultpresets.h"
#include "zubdeveloper/window/plotviewfixture.h"

#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/colourcontrast.h"
#include "support/desktoppalette.h"
#include "zubdeveloper/window/eqplot.h"
#include "zubdeveloper/window/plotgroupcontrol.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <qwt_plot_curve.h>

namespace test_plotgroupcontrol {

namespace {

using namespace TuvTags;

FullCurveId in(Zub::CurvesId kind, int input)
{
    return FullCurveId(kind, FullCurveId::Input, input);
}

FullCurveId out(Zub::CurvesId kind, int output)
{
    return FullCurveId(kind, FullCurveId::Output, output);
}

// The two-input preset with the input types of the test, and the control over it.
class PlotGroupControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The icons come from the amplitude plot's curves, as in the plot view.
        QList<FullCurveId> ids;
        for (int i = 0; i < 2; ++i) {
            for (Zub::CurvesId kind : {Zub::Sum, Zub::MasterEq, Zub::RoomEq, Zub::Net})
                ids << in(kind, i);
        }
        for (int o = 0; o < 6; ++o) {
            for (Zub::CurvesId kind : {Zub::Measurement, Zub::Iir, Zub::Fir, Zub::NetFilter, Zub::Net})
                ids << out(kind, o);
        }
        amplitude.setCurves(ids);
        useInputTypes({QStringLiteral("Analog1"), QStringLiteral("Aes1")});
    }

    void useInputTypes(const QStringList &types)
    {
        control.reset();
        preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-dolk.xml")));
        ASSERT_NE(preset, nullptr);
        for (int i = 0; i < types.size(); ++i)
            preset->inputItem(i)->setChildDataFromVariant(Inputtype, types[i]);
        control = std::make_unique<PlotGroupControl>(preset.get(), &window);
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const QCheckBox *box : control->checkBoxes())
            texts << box->text();
        return texts;
    }

    QCheckBox *boxFor(const FullCurveId &id) const
    {
        for (QCheckBox *box : control->checkBoxes()) {
            if (box->property("curveId").value<FullCurveId>() == id)
                return box;
        }
        return nullptr;
    }

    // Input 0's curves and those of outputs 0 and 2, inserted in the order the plot group inserts them.
    static QMultiMap<int, FullCurveId> someCurves()
    {
        QMultiMap<int, FullCurveId> curves;
        for (Zub::CurvesId kind : {Zub::Sum, Zub::MasterEq, Zub::RoomEq, Zub::Net})
            curves.insert(-1, in(kind, 0));
        for (int o : {0, 2}) {
            for (Zub::CurvesId kind : {Zub::Measurement, Zub::Iir, Zub::Fir, Zub::NetFilter, Zub::Net})
                curves.insert(o, out(kind, o));
        }
        return curves;
    }

    FakeSelectedInput window;
    EqPlot amplitude {nullptr};
    std::unique_ptr<DevicePreset> preset;
    std::unique_ptr<PlotGroupControl> control;
};

TEST_F(PlotGroupControlTest, ListsTheInputsCurvesThenEachOutputsNewestFirst)
{
    control->setCurvesList(someCurves(), &amplitude);
    EXPECT_EQ(control->title(), QStringLiteral("Curves"));
    EXPECT_EQ(boxTexts(),
              (QStringList {"Total", "Room EQ", "Master EQ", "Total (w/o EQ)", "Total", "Total Filter", "FIR + Delay",
                            "IIR + Ch. EQ", "Measurement", "Total", "Total Filter", "FIR + Delay", "IIR + Ch. EQ",
                            "Measurement"}));
    EXPECT_EQ(control->headers().size(), 2);
    EXPECT_EQ(control->checkBoxes()[4]->property("curveId").value<FullCurveId>(), out(Zub::Net, 0));
    // Each box shows its own curve's legend icon: the totals of outputs 0 and 2 differ in colour.
    const QImage icon0 = control->checkBoxes()[4]->icon().pixmap(16).toImage();
    const QImage icon2 = control->checkBoxes()[9]->icon().pixmap(16).toImage();
    EXPECT_EQ(icon0, amplitude.pixmapForCurveId(out(Zub::Net, 0)).toImage());
    EXPECT_NE(icon0, icon2);
    EXPECT_NE(qAlpha(icon0.pixel(8, 8)), 0);

    // Without key -1 the list starts with a header; without outputs it has none.
    QMultiMap<int, FullCurveId> outputsOnly;
    outputsOnly.insert(3, out(Zub::Fir, 3));
    control->setCurvesList(outputsOnly, &amplitude);
    EXPECT_EQ(boxTexts(), QStringList {"FIR + Delay"});
    EXPECT_EQ(control->headers().size(), 1);
    QMultiMap<int, FullCurveId> inputOnly;
    inputOnly.insert(-1, in(Zub::Net, 1));
    control->setCurvesList(inputOnly, &amplitude);
    EXPECT_TRUE(control->headers().isEmpty());
}

TEST_F(PlotGroupControlTest, HeadersShowMutingAndNamesByPosition)
{
    control->setCurvesList(someCurves(), &amplitude);
    control->setHeaders({{QStringLiteral("Woofer"), true}});

    const struct
    {
        QString text;
        QString styleSheet;
        QString toolTip;
    } expected[] = {
        {QStringLiteral("<h3><img src=\"://resources/mono/speakermute32.png\" width=\"16\" height=\"16\"/>&nbsp;Woofer</h3>"),
         QStringLiteral("color: #056a8c;"), QStringLiteral("Woofer is muted")},
        // Fewer entries than headers: the rest are nameless and unmuted.
        {QStringLiteral("<h3><img src=\"://resources/mono/speaker32.png\" width=\"16\" height=\"16\"/>&nbsp;</h3>"),
         QStringLiteral("color: #2b1803"), QStringLiteral("Select curves to be shown for ")},
    };
    ASSERT_EQ(control->headers().size(), 2);
    for (int k = 0; k < 2; ++k) {
        const QLabel *header = control->headers()[k];
        EXPECT_EQ(header->text(), expected[k].text) << k;
        EXPECT_EQ(header->styleSheet(), expected[k].styleSheet) << k;
        EXPECT_EQ(header->toolTip(), expected[k].toolTip) << k;
    }
    // Both icons are embedded.
    EXPECT_FALSE(QPixmap(QStringLiteral("://resources/mono/speakermute32.png")).isNull());
    EXPECT_FALSE(QPixmap(QStringLiteral("://resources/mono/speaker32.png")).isNull());
    EXPECT_FALSE(control->followButton()->icon().pixmap(24).isNull());

    // Entries beyond the headers are ignored; a later call renames.
    control->setHeaders({{QStringLiteral("Low"), false}, {QStringLiteral("High"), false}, {QStringLiteral("X"), true}});
    EXPECT_EQ(control->headers()[1]->toolTip(), QStringLiteral("Select curves to be shown for High"));
    EXPECT_EQ(control->headers()[0]->styleSheet(), QStringLiteral("color: #2b1803"));
}

// The developer window keeps the desktop's palette: on a dark desktop the headers' names must not stay in the dark
// colours that read on a light window.
TEST_F(PlotGroupControlTest, HeadersReadOnADarkDesktop)
{
    const TestSupport::DarkDesktop darkDesktop;
    useInputTypes({QStringLiteral("Analog1"), QStringLiteral("Aes1")});

    control->setCurvesList(someCurves(), &amplitude);
    control->setHeaders({{QStringLiteral("Woofer"), true}, {QStringLiteral("Tweeter"), false}});
    control->resize(300, 700);
    control->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
    ASSERT_EQ(control->headers().size(), 2);
    for (QLabel *header : control->headers()) {
        const QImage picture = header->grab().toImage();
        EXPECT_GE(TestSupport::textContrast(picture), 4.5) << qPrintable(header->toolTip());
    }
    // The follow button shows nothing but its picture; a picture that carries meaning asks 3:1.
    QPushButton *follow = control->followButton();
    for (bool checked : {false, true}) {
        follow->setChecked(checked);
        EXPECT_GE(TestSupport::iconContrast(follow), 3.0)
            << (checked ? "checked" : "unchecked");
    }
}

TEST_F(PlotGroupControlTest, SettingTheCheckedSetEmitsOnceAndKeepsUnlistedCurves)
{
    control->setCurvesList(someCurves(), &amplitude);
    QSignalSpy state(control.get(), &PlotGroupControl::stateChanged);
    const QSet<FullCurveId> checked {in(Zub::Net, 0), out(Zub::Fir, 0), out(Zub::Net, 2), in(Zub::Net, 5)};

    control->setCheckedCurves(checked);

    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(control->checkedCurves(), checked);
    for (QCheckBox *box : control->checkBoxes()) {
        const FullCurveId id = box->property("curveId").value<FullCurveId>();
        EXPECT_EQ(box->isChecked(), checked.contains(id)) << id.toString().toStdString();
    }

    // A tick by the user changes the set and reports it.
    state.clear();
    boxFor(out(Zub::Measurement, 2))->click();
    EXPECT_EQ(state.count(), 1);
    EXPECT_TRUE(control->checkedCurves().contains(out(Zub::Measurement, 2)));
    boxFor(in(Zub::Net, 0))->click();
    EXPECT_EQ(state.count(), 2);
    EXPECT_FALSE(control->checkedCurves().contains(in(Zub::Net, 0)));

    // A rebuild keeps what is listed again and forgets the rest, silently.
    state.clear();
    QMultiMap<int, FullCurveId> fewer;
    fewer.insert(0, out(Zub::Fir, 0));
    fewer.insert(0, out(Zub::Net, 0));
    control->setCurvesList(fewer, &amplitude);
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(control->checkedCurves(), QSet<FullCurveId> {out(Zub::Fir, 0)});
    EXPECT_TRUE(boxFor(out(Zub::Fir, 0))->isChecked());
    EXPECT_FALSE(boxFor(out(Zub::Net, 0))->isChecked());
}

TEST_F(PlotGroupControlTest, TheFollowButtonJumpsToTheWindowsInputAndKeepsFollowing)
{
    // Rows are the input types in ascending order: "Analog 1" (input 0) then "AES 1" (input 1).
    ASSERT_EQ(control->inputSelector()->count(), 2);
    EXPECT_EQ(control->currentInput(), 0);
    QSignalSpy changed(control.get(), &PlotGroupControl::currentInputChanged);

    window.select(1);
    EXPECT_EQ(changed.count(), 0) << "not following yet";
    EXPECT_EQ(control->currentInput(), 0);

    control->followButton()->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(control->currentInput(), 1);
    EXPECT_EQ(control->inputSelector()->currentText(), QStringLiteral("AES 1"));

    window.select(0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(control->currentInput(), 0);
    window.select(-1);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(control->currentInput(), 0);

    control->followButton()->click();
    window.select(1);
    EXPECT_EQ(changed.count(), 2) << "released";
    EXPECT_EQ(control->currentInput(), 0);
}

TEST_F(PlotGroupControlTest, TheSelectorsRowsStandForTheInputsOfTheirType)
{
    const struct
    {
        QStringList types;
        int row;
        QString text;
        int input;
    } cases[] = {
        // The types sort against the inputs' order: the first row is the second input.
        {{"Aes1", "Analog1"}, 0, "Analog 1", 1},
        {{"Aes1", "Analog1"}, 1, "AES 1", 0},
        // Two inputs of one type share a row, which picked by hand stands for the first.
        {{"Analog2", "Analog2"}, 0, "Analog 2", 0},
    };
    for (const auto &c : cases) {
        ASSERT_NO_FATAL_FAILURE(useInputTypes(c.types));
        control->inputSelector()->setCurrentIndex(c.row);
        EXPECT_EQ(control->inputSelector()->currentText(), c.text) << c.types.join(',').toStdString();
        EXPECT_EQ(control->currentInput(), c.input) << c.types.join(',').toStdString();
    }

    // Following an input that shares its row with another plots that input.
    ASSERT_NO_FATAL_FAILURE(useInputTypes({"Analog2", "Analog2"}));
    QSignalSpy changed(control.get(), &PlotGroupControl::currentInputChanged);
    control->followButton()->click();
    window.select(1);
    EXPECT_EQ(control->currentInput(), 1);
    EXPECT_EQ(changed.count(), 1);
    window.select(0);
    EXPECT_EQ(control->currentInput(), 0);
    EXPECT_EQ(changed.count(), 2);
}

// The rows are input types: a type change moves them under the selector, which is no choice of another input.
TEST_F(PlotGroupControlTest, AFollowedInputStaysPlottedWhenTheInputTypesChange)
{
    const struct
    {
        const char *name;
        int input;
        QString type;
        QString text;
    } cases[] = {
        // "AES 1" goes; the new type's row comes after "Analog 1".
        {"the followed input to a new type", 1, "Analog2", "Analog 2"},
        // It shares its row with input 0 from now on.
        {"the followed input to the other input's type", 1, "Analog1", "Analog 1"},
        // A row comes before the followed input's row.
        {"the other input to a type sorting first", 0, "User1", "AES 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useInputTypes({"Analog1", "Aes1"}));
        control->followButton()->click();
        window.select(1);
        ASSERT_EQ(control->currentInput(), 1);
        // The plot view rebuilds its list for each input it is told of: a passing one would drop output ticks.
        QList<int> announced;
        QObject::connect(control.get(), &PlotGroupControl::currentInputChanged, control.get(),
                         [&] { announced << control->currentInput(); });

        preset->writeValue(TreeItemAddress {TuvTags::Device, Input, c.input}.child(Inputtype), c.type);

        EXPECT_EQ(control->currentInput(), 1);
        EXPECT_EQ(control->inputSelector()->currentText().toStdString(), c.text.toStdString());
        EXPECT_EQ(announced.count(1), announced.size());
    }
}

TEST_F(PlotGroupControlTest, WithoutInputsTheCurrentInputIsZero)
{
    preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-vk5.xml")));
    ASSERT_NE(preset, nullptr);
    control = std::make_unique<PlotGroupControl>(preset.get(), nullptr);
    EXPECT_EQ(control->inputSelector()->count(), 0);
    EXPECT_EQ(control->currentInput(), 0);
    control->followButton()->click(); // nothing to follow
    EXPECT_EQ(control->currentInput(), 0);
}

} // namespace

} // namespace test_plotgroupcontrol
