/*
 * Checks the main tab with its faders, mutes, stereo links, type labels and meters, along with the
 * gain helpers, output strips and connection lines it is used with. PcTabMainTest runs the tab on
 * a user preset alone, without a device or sync manager, so effects are read straight from the
 * preset. PcTabMainOnAmplifier adds a simulated amplifier and a SyncManager for cases where a
 * synchronisation or a recall overlaps with the user's action. There the order matters: the preset
 * must be running on the device before the manager and the tab are built, and the tab is torn down
 * first.
 */
#include "zubcontroller/controllerfixture.h"

#include "comm/base/monitoringdata.h"
#include "communication/simulatedmonitoring.h"
#include "modelgui/ledindicator.h"
#include "modelgui/palette.h"
#include "modelgui/scalelevelmeter.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"
#include "stereobase.h"
#include "support/colourcontrast.h"
#include "support/dialoganswerer.h"
#include "zubcontroller/connectionline.h"
#include "zubcontroller/monitoringmessage.h"
#include "zubcontroller/pchelper.h"
#include "zubcontroller/pcoutputmeterwidget.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/syncmanager.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace test_pctabmain {

using namespace TuvTags;

namespace {

// Inputs count from 0 here, while widget names count from 1: the fader "slider1" belongs to
// inputValue(0, Gain).
TreeItemAddress inputValue(int n, const QString &tag)
{
    return TreeItemAddress {TuvTags::Device, 0, Input, n, tag, 0};
}

// Link n joins inputs n and n + 1, so link 0 mirrors between the first two inputs.
TreeItemAddress linkAddress(int link)
{
    return TreeItemAddress {TuvTags::Device, 0, StereoLink, link};
}

// A user preset on a base preset with the given input types and six outputs, the first two active.
std::unique_ptr<DevicePreset> makeUserPreset(const QVector<int> &inputTypes)
{
    const ZUBDeviceConfigRepo &repo = amplifierRepository();
    auto base = ControllerTest::baseWithInputTypes(repo, inputTypes);
    std::unique_ptr<DevicePreset> user(repo.createEmptyPreset(6501));
    // Needs the base while it is still owned here: the move into the context below leaves the
    // local pointer empty.
    Zub::adaptStructureToBasePreset(user.get(), base.get());
    auto *context = new UserPresetContext(user.get());
    context->setBasePreset(std::move(base));
    user->setContext(context);
    return user;
}

using ControllerTest::monitoring;

// Main tab on a preset alone. Tests choose the input types through build(), since these decide
// which widgets are enabled and which links are shown.
class PcTabMainTest : public testing::Test
{
protected:
    // Test mode points the standard paths at separate test directories, so a run does not touch
    // the user's own files.
    PcTabMainTest() { QStandardPaths::setTestModeEnabled(true); }

    // May be called repeatedly in one test. Each call replaces the preset and the tab, so widget
    // pointers taken earlier must be looked up again. The last argument leaves developer mode off.
    void build(const QVector<int> &inputTypes)
    {
        user = makeUserPreset(inputTypes);
        tab = std::make_unique<PcTabMain>(user.get(), nullptr, false);
    }

    // Builds the name from the two channels the link joins: index 0 gives "linkButton12", index 2
    // gives "linkButton34".
    QPushButton *linkButton(int i) const
    {
        return tab->part<QPushButton>(QStringLiteral("linkButton%1%2").arg(i + 1).arg(i + 2));
    }

    // Declared before the tab, so that the tab is destroyed first and the preset it was built on
    // outlives it.
    std::unique_ptr<DevicePreset> user;
    std::unique_ptr<PcTabMain> tab;
};

} // namespace

// Positions are cut, not rounded: 3.56 dB gives 35, -12.34 gives -123, and -0.09 gives 0 rather
// than -1.
TEST(PcHelperTest, SliderPositionsAreTenthsOfADbTruncatedTowardZero)
{
    EXPECT_DOUBLE_EQ(PcHelper::sliderToGain(-125), -12.5);
    const struct {
        double gain;
        int slider;
    } cases[] = {{3.56, 35}, {-12.34, -123}, {-0.09, 0}, {20.0, 200}};
    for (const auto &c : cases)
        EXPECT_EQ(PcHelper::gainToSlider(c.gain), c.slider) << c.gain;
}

TEST(PcHelperTest, ScaleLabelsEmphasiseZeroAndSignPositiveValues)
{
    // Fixes the number format, so that the expected labels do not depend on the locale of the
    // machine.
    QLocale::setDefault(QLocale::c());
    const PcHelper::SliderScaleDraw draw(true);
    EXPECT_EQ(draw.label(0).text(), QStringLiteral("<h3>0 dB</h3>"));
    // A tick that floating point leaves a hair beside zero must still count as zero, or it would
    // lose its emphasis and gain a plus sign.
    EXPECT_EQ(draw.label(1e-13).text(), QStringLiteral("<h3>0 dB</h3>"));
    EXPECT_EQ(draw.label(10).text(), QStringLiteral("+10"));
    EXPECT_EQ(draw.label(-20).text(), QStringLiteral("-20"));
    EXPECT_EQ(PcHelper::SliderScaleDraw(false).label(0).text(), QStringLiteral("0"));
}

TEST(PcHelperTest, LinearScaleDivisionsPlaceMajorMediumAndMinorTicks)
{
    const struct {
        double from, to, major;
        int medium, minor;
        QList<double> majors, mediums;
        int nMinor;
        double firstMinor;
    } cases[] = {
        {-80, 20, 10, 1, 3, {-80, -70, -60, -50, -40, -30, -20, -10, 0, 10, 20}, {-75, -65, -55, -45, -35, -25, -15, -5, 5, 15}, 60, -78.75},
        {-12, 0, 6, 1, 2, {-12, -6, 0}, {-9, -3}, 8, -11},
        {0, 100, 100, 1, 1, {0, 100}, {50}, 2, 25},
    };
    for (const auto &c : cases) {
        const QwtScaleDiv div = PcHelper::makeLinearScaleDiv(c.from, c.to, c.major, c.medium, c.minor);
        EXPECT_EQ(div.lowerBound(), c.from);
        EXPECT_EQ(div.upperBound(), c.to);
        EXPECT_EQ(div.ticks(QwtScaleDiv::MajorTick), c.majors) << c.from;
        EXPECT_EQ(div.ticks(QwtScaleDiv::MediumTick), c.mediums) << c.from;
        // Has to stop the test on a mismatch, because first() below needs a list that is not
        // empty.
        ASSERT_EQ(div.ticks(QwtScaleDiv::MinorTick).size(), c.nMinor) << c.from;
        EXPECT_DOUBLE_EQ(div.ticks(QwtScaleDiv::MinorTick).first(), c.firstMinor);
    }
}

// The second argument is the lower end of the scale. Infinity also lands there, not at the top: a
// damaged level must not look like a loud signal.
TEST(PcHelperTest, LevelsThatAreNotPositiveAndFiniteShowTheLowerEnd)
{
    EXPECT_DOUBLE_EQ(PcHelper::levelToDb(1.0, -60), 0);
    EXPECT_NEAR(PcHelper::levelToDb(0.1, -60), -20, 1e-9);
    for (double bad : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(PcHelper::levelToDb(bad, -60), -60) << bad;
}

// The preset may hold more gain than the widgets can show. They stop at 20 dB, position 200.
TEST_F(PcTabMainTest, GainSliderAndBoxFollowThePresetButEndAtTwentyDb)
{
    build({3, 4, 7, 8});
    auto *slider = tab->part<QSlider>(QStringLiteral("slider1"));
    auto *box = tab->part<QDoubleSpinBox>(QStringLiteral("gainBox1"));
    user->writeValue(inputValue(0, Gain), 30.0);
    EXPECT_DOUBLE_EQ(box->value(), 20.0);
    EXPECT_EQ(slider->value(), 200);
    // Clamping is for display only: if the widgets wrote their clamped value back, the preset
    // would drop from 30 to 20 merely by being shown.
    EXPECT_DOUBLE_EQ(user->readValue(inputValue(0, Gain)).toDouble(), 30.0);

    slider->setValue(-125);
    EXPECT_DOUBLE_EQ(user->readValue(inputValue(0, Gain)).toDouble(), -12.5);
    EXPECT_DOUBLE_EQ(box->value(), -12.5);
}

// The gain goes live to the amplifier: typing -20 dB over -30 dB must not pass through -2 dB on the way.
TEST_F(PcTabMainTest, ATypedGainIsWrittenWhenTypingEnds)
{
    build({3, 4, 7, 8});
    user->writeValue(inputValue(0, Gain), -30.0);
    auto *box = tab->part<QDoubleSpinBox>(QStringLiteral("gainBox1"));
    QList<double> written;
    // Connected after the -30 dB was written, so the list holds only what typing causes. The
    // address check leaves out changes of other values.
    QObject::connect(user.get(), &DevicePreset::valueChanged, [&](const TreeItemAddress &address) {
        if (address == inputValue(0, Gain))
            written << user->readValue(address).toDouble();
    });
    // Selecting the text makes the first key replace the old value instead of being inserted into
    // it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("-20"));
    EXPECT_TRUE(written.isEmpty()) << written.size();
    QTest::keyClick(box, Qt::Key_Return);
    // Comparing the whole list also rules out a second write of the same value when Return ends
    // the edit.
    EXPECT_EQ(written, QList<double> {-20.0});
}

// Two inputs leave channels 3 and 4 without a preset value. All six outputs exist in the base, but
// only the first two are active, and the inactive ones must be locked as well.
TEST_F(PcTabMainTest, WidgetsOfMissingInputsAndInactiveOutputsAreDisabled)
{
    build({0, 1});
    for (const char *name : {"slider1", "gainBox2", "levelMeter2", "typeLabel1"})
        EXPECT_TRUE(tab->findChild<QWidget *>(QLatin1String(name))->isEnabled()) << name;
    for (const char *name : {"slider3", "gainBox4", "levelMeter3", "scale4", "label3"})
        EXPECT_FALSE(tab->findChild<QWidget *>(QLatin1String(name))->isEnabled()) << name;
    for (const char *name : {"outSlider1", "outMute2", "outLabel1", "outScale2", "outMeterWidget_1"})
        EXPECT_TRUE(tab->findChild<QWidget *>(QLatin1String(name))->isEnabled()) << name;
    for (const char *name : {"outSlider3", "outMute6", "outGainBox4", "outLabel5"})
        EXPECT_FALSE(tab->findChild<QWidget *>(QLatin1String(name))->isEnabled()) << name;
}

// A fader that the preset locks must not look usable: in the application's style its handle and fill turn to the
// theme's greys, where a usable fader shows the theme's orange.
TEST_F(PcTabMainTest, LockedFadersLookDisabledInTheApplicationStyle)
{
    build({0, 1});
    tab->setStyleSheet(Palette::buildApplicationStylesheet());
    tab->resize(tab->sizeHint());
    tab->show();
    // The style is applied and the tab exposed before a picture is taken, so that the grab shows
    // the styled faders at their real size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    struct Fader
    {
        const char *name;
        bool usable;
    };
    for (const Fader &fader : {Fader {"slider1", true}, Fader {"outSlider1", true}, Fader {"slider3", false},
                               Fader {"outSlider3", false}}) {
        auto *slider = tab->part<QSlider>(QLatin1String(fader.name));
        // The middle position gives the groove a filled part, so both the fill and the handle are
        // in the picture. Setting a value from code also works on a disabled slider.
        slider->setValue((slider->minimum() + slider->maximum()) / 2);
        EXPECT_EQ(slider->isEnabled(), fader.usable) << fader.name;
        const QImage picture = slider->grab().toImage();
        // Grey has no colour, so a locked fader must count exactly 0 coloured pixels. For a usable
        // one a clear excess is enough, as the exact number depends on the rendering.
        if (fader.usable)
            EXPECT_GT(TestSupport::colouredPixels(picture), 50) << fader.name;
        else
            EXPECT_EQ(TestSupport::colouredPixels(picture), 0) << fader.name;
    }
}

TEST_F(PcTabMainTest, OutputMuteButtonWritesThePreset)
{
    build({3, 4});
    auto *mute = tab->part<QPushButton>(QStringLiteral("outMute1"));
    mute->click();
    EXPECT_TRUE(user->readValue(TreeItemAddress {TuvTags::Device, 0, Output, 0, Mute, 0}).toBool());
}

// The order counts: types 3 and 4 form a pair, 4 and 3 do not. In {3, 4, 7, 8} the middle link
// would join 4 and 7, halves of different pairs, so it stays hidden.
TEST_F(PcTabMainTest, LinksAppearOnlyBetweenTheTwoChannelsOfAStereoPair)
{
    const struct {
        QVector<int> types;
        QVector<bool> shown;
    } cases[] = {
        {{3, 4, 7, 8}, {true, false, true}},
        {{4, 3, 7, 8}, {false, false, true}},
        {{0, 1}, {true, false, false}},
        {{17, 18, 20, 21}, {true, false, true}},
        {{23, 24, 10, 11}, {true, false, true}},
        {{12, 13, 12, 13}, {true, false, true}},
        {{3, 5, 4, 2}, {false, false, false}},
    };
    for (const auto &c : cases) {
        build(c.types);
        for (int i = 0; i < PcTabMain::NLinks; ++i) {
            for (QWidget *w : std::initializer_list<QWidget *> {
                     linkButton(i), tab->part<QWidget>(QStringLiteral("cl%1left").arg(i + 1)),
                     tab->part<QWidget>(QStringLiteral("cl%1right").arg(i + 1))}) {
                // Asks isHidden() because the tab is never shown here: isVisible() would be false
                // for its children in every case.
                EXPECT_EQ(!w->isHidden(), c.shown.at(i)) << c.types.at(0) << " link " << i;
                // A hidden link keeps its space, so the strips do not move when links come and go.
                EXPECT_TRUE(w->sizePolicy().retainSizeWhenHidden());
            }
        }
    }
}

// Passes if the click simply returns: init() has not been called, so the tab has been given no
// device to act on.
TEST_F(PcTabMainTest, TheTestButtonShowsInDeveloperModeAndDoesNothingBeforeInit)
{
    build({3, 4});
    EXPECT_TRUE(tab->part<QPushButton>(QStringLiteral("brokenButton"))->isHidden());
    PcTabMain developer(user.get(), nullptr, true);
    auto *button = developer.part<QPushButton>(QStringLiteral("brokenButton"));
    EXPECT_FALSE(button->isHidden());
    button->click();
}

// The same tab must react to the exchanged base without being rebuilt. Types 4 and 3 become 3 and
// 4, which turns the first two inputs into a pair; the last pair is unchanged and keeps its link.
TEST_F(PcTabMainTest, LinksFollowANewBasePreset)
{
    build({4, 3, 7, 8});
    EXPECT_TRUE(linkButton(0)->isHidden());
    auto *context = qobject_cast<UserPresetContext *>(user->context());
    ASSERT_NE(context, nullptr);
    context->setBasePreset(ControllerTest::baseWithInputTypes(amplifierRepository(), {3, 4, 7, 8}));
    EXPECT_FALSE(linkButton(0)->isHidden());
    EXPECT_FALSE(linkButton(2)->isHidden());
}

// A link that is on mirrors every write between its two inputs, whatever they carry now: its switch must stay
// until the user has switched it off.
TEST_F(PcTabMainTest, ALinkThatIsOnKeepsItsSwitchWhereItsInputsCannotBeLinked)
{
    // An empty "after" list means that the base is not exchanged: the link is then switched on
    // between inputs that were no pair to begin with.
    const struct
    {
        const char *name;
        QVector<int> before, after;
    } cases[] = {
        {"new base preset", {3, 4, 7, 8}, {4, 3, 7, 8}},
        {"link on from the start", {4, 3, 7, 8}, {}},
    };
    for (const auto &c : cases) {
        build(c.before);
        user->writeValue(linkAddress(0), true);
        if (!c.after.isEmpty()) {
            auto *context = qobject_cast<UserPresetContext *>(user->context());
            ASSERT_NE(context, nullptr);
            context->setBasePreset(ControllerTest::baseWithInputTypes(amplifierRepository(), c.after));
        }
        ASSERT_TRUE(user->readValue(linkAddress(0)).toBool()) << c.name;
        user->writeValue(inputValue(1, Gain), -7.0);
        // Proves that the link still mirrors, which is why its switch has to remain in reach.
        EXPECT_DOUBLE_EQ(user->readValue(inputValue(0, Gain)).toDouble(), -7.0) << c.name;
        EXPECT_FALSE(linkButton(0)->isHidden()) << c.name;
        EXPECT_TRUE(linkButton(0)->isEnabled()) << c.name;
        EXPECT_TRUE(linkButton(0)->isChecked()) << c.name;

        linkButton(0)->click();
        EXPECT_FALSE(user->readValue(linkAddress(0)).toBool()) << c.name;
        // Once off, the link could not be switched on again for these inputs, so the button
        // disappears with the same click.
        EXPECT_TRUE(linkButton(0)->isHidden()) << c.name;
        user->writeValue(inputValue(1, Gain), -9.0);
        // The new -9 dB must stay on the second input; the first keeps the -7 dB it got while
        // linked.
        EXPECT_DOUBLE_EQ(user->readValue(inputValue(0, Gain)).toDouble(), -7.0) << c.name;
    }
}

// Types that follow the device take their label from the chosen input: type 0 reads "Analog 1",
// "Dante 1" or "Off". Fixed types ignore the choice, so type 3 stays "Analog 1" even with the
// input off. An unknown type gives an empty text.
TEST(PcTabMainLabels, TypeLabelsFollowTheDeviceInputForDeviceSettingInputs)
{
    const struct {
        int type;
        Zub::UserInputType input;
        const char *text;
        bool userChoice;
    } cases[] = {
        {0, Zub::UserInputAnalog, "Analog 1", true},  {1, Zub::UserInputAnalog, "Analog 2", true},
        {17, Zub::UserInputAnalog, "Analog 3", true}, {18, Zub::UserInputAnalog, "Analog 4", true},
        {2, Zub::UserInputAes, "AES 1+2", true},      {19, Zub::UserInputAes, "AES 3+4", true},
        {0, Zub::UserInputDante12, "Dante 1", true},  {1, Zub::UserInputDante12, "Dante 2", true},
        {2, Zub::UserInputDante12, "Dante 1+2", true}, {17, Zub::UserInputDante12, "Dante 1+2 3", true},
        {18, Zub::UserInputDante12, "Dante 1+2 4", true}, {19, Zub::UserInputDante12, "Dante 1+2 3+4", true},
        {0, Zub::UserInputDante34, "Dante 3", true},  {1, Zub::UserInputDante34, "Dante 4", true},
        {2, Zub::UserInputDante34, "Dante 3+4", true}, {17, Zub::UserInputDante34, "Dante 3+4 3", true},
        {0, Zub::UserInputOff, "Off", true},          {19, Zub::UserInputOff, "Off", true},
        {5, Zub::UserInputAnalog, "Analog 1+2", false}, {25, Zub::UserInputDante12, "AES 3+4", false},
        {3, Zub::UserInputOff, "Analog 1", false},    {999, Zub::UserInputAnalog, "", false},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails.
        bool userChoice = !c.userChoice;
        EXPECT_EQ(PcTabMain::typeLabelText(c.type, c.input, &userChoice), QLatin1String(c.text)) << c.type;
        EXPECT_EQ(userChoice, c.userChoice) << c.type;
    }
}

// The base has two inputs but the tab has four labels. Both types used are fixed ones, so the
// analog choice passed in changes neither text, and the first label is not marked as the user's
// choice.
TEST_F(PcTabMainTest, TypeLabelsBeyondTheBasePresetsInputsReadNotAvailable)
{
    build({5, 25});
    tab->updateInputTypeLabels(Zub::UserInputAnalog);
    QStringList texts;
    for (QLabel *label : tab->typeLabels())
        texts << label->text();
    EXPECT_EQ(texts, (QStringList {"Analog 1+2", "AES 3+4", "n.a.", "n.a."}));
    EXPECT_FALSE(tab->typeLabels().at(0)->property("isUserChoice").toBool());
}

// A simulated amplifier running a base preset whose inputs follow the input chosen on the device, under a main tab.
class PcTabMainOnAmplifier : public ControllerTest::ControllerFixture
{
protected:
    // The recall takes effect later, so the constructor waits for the device to report the preset
    // before it builds the manager and the tab. It uses EXPECT because ASSERT returns from the
    // function, which a constructor does not allow.
    PcTabMainOnAmplifier()
    {
        EXPECT_TRUE(device->addPreset(ControllerTest::baseWithInputTypes(amplifierRepository(), {0, 1}).get(), false));
        device->recallPresetByIdx(PresetInfoList::Index(1, false), false);
        EXPECT_TRUE(waitUntil([this] { return device->activeBasePresetIndex() == PresetInfoList::Index(1, false); }));
        sync = std::make_unique<SyncManager>(user.get(), device.get(), nullptr);
        tab = std::make_unique<PcTabMain>(user.get(), sync.get(), false);
        tab->init(device.get());
    }

    // The tab holds a pointer to the manager, so it goes first. Both go before the base fixture
    // releases the preset and the device they use.
    ~PcTabMainOnAmplifier() override
    {
        tab.reset();
        sync.reset();
    }

    // The result has to be asserted by the caller, since the wait can end without the links being
    // in step.
    bool resyncToInSync()
    {
        sync->resyncPreset();
        return waitUntil([this] { return sync->currentLinkState() == SyncManager::InSync; });
    }

    QString firstTypeLabel() const { return tab->typeLabels().at(0)->text(); }

    std::unique_ptr<SyncManager> sync;
    std::unique_ptr<PcTabMain> tab;
};

// The amplifier's data are read again only once an input write has been answered: a synchronisation that ends
// before that read (or a read that fails) must not put the older input back on the labels, where the read that
// brings the chosen input would leave it.
TEST_F(PcTabMainOnAmplifier, TypeLabelsKeepTheChosenInputThroughABasePresetReadBeforeTheAmplifiersData)
{
    ASSERT_TRUE(resyncToInSync());
    EXPECT_EQ(firstTypeLabel(), QStringLiteral("Off"));

    // Holds the device data at their present state, in which the input is still off. Reads during
    // the next steps therefore return the old input, although a new one has been submitted.
    device->extensionOverride = device->deviceDataExtension().bytes();
    sync->submitUserInput(Zub::UserInputAes);
    ASSERT_TRUE(waitUntil([this] { return firstTypeLabel() == QStringLiteral("AES 1"); }));
    // This synchronisation ends while the device data still carry the old input; the label must
    // not return to "Off".
    ASSERT_TRUE(resyncToInSync());
    EXPECT_EQ(firstTypeLabel(), QStringLiteral("AES 1"));

    device->extensionOverride.reset();
    // With the override gone the device reports its real data, which must confirm the labels and
    // not change them.
    emit device->deviceDataChanged(device.get());
    EXPECT_EQ(firstTypeLabel(), QStringLiteral("AES 1"));
    EXPECT_EQ(tab->typeLabels().at(1)->text(), QStringLiteral("AES 2"));
}

// The link question is about the preset the window showed when the link was switched on: another preset recalled on
// the amplifier (its front panel, another client) while the question is open replaces the window's preset, whose
// inputs and link are the amplifier's and must stay as they are, whatever the answer.
TEST_F(PcTabMainOnAmplifier, ALinkQuestionOvertakenByARecallLeavesTheRecalledPresetAsItIs)
{
    auto hall = ControllerTest::baseWithInputTypes(amplifierRepository(), {0, 1});
    hall->setName(QStringLiteral("Hall"));
    // Only the first input gets a gain. The recalled inputs thus differ, -6 against 0, and a copy
    // or a mirrored write in either direction would show.
    hall->writeValue(inputValue(0, Gain), -6.0);
    ASSERT_TRUE(device->addPreset(hall.get(), false));
    // Looked up by name, so the test does not depend on where the device files a new preset.
    const int hallPosition = device->presetInfoList().names().indexOf(QStringLiteral("Hall"));
    ASSERT_GE(hallPosition, 0);
    // As the toolbar does: the device's report of the recalled preset asks for a resync.
    QObject::connect(device.get(), &Device::activePresetPositionChanged, sync.get(), [this] { sync->resyncPreset(); });
    const TreeItemAddress baseName {TuvTags::Device, TuvTags::Base, TuvTags::Name};

    for (const char *answer : {"Sync Input 1->2", "Sync Input 2->1", "Cancel"}) {
        SCOPED_TRACE(answer);
        // Each round starts again from the first preset, because the round before left "Hall"
        // running.
        device->recallPresetByIdx(PresetInfoList::Index(1, false), false);
        ASSERT_TRUE(waitUntil([this] { return device->activeBasePresetIndex() == PresetInfoList::Index(1, false); }));
        ASSERT_TRUE(resyncToInSync());
        ASSERT_EQ(user->readValue(baseName).toString(), QStringLiteral("Stereo"));
        // Makes the inputs differ, 0 against -9, so that switching the link on raises the
        // question. The wait after it lets this live change settle before the recall.
        user->writeValue(inputValue(1, Gain), -9.0);
        ASSERT_TRUE(waitUntil([this] { return sync->currentLinkState() == SyncManager::InSync; }));

        DialogAnswerer answerer;
        answerer.buttons << QLatin1String(answer);
        bool recalled = false;
        bool replaced = false;
        // Returning false keeps the question open. The first call starts the recall, and later
        // calls only test whether the window shows "Hall" and is in step; the answer is given
        // after that.
        answerer.beforeBoxAnswer = [&](QMessageBox *) {
            // std::exchange returns the old value and sets the flag, so the recall is sent once
            // however often this is called.
            if (!std::exchange(recalled, true))
                device->recallPresetByIdx(PresetInfoList::Index(hallPosition, false), false);
            replaced = user->readValue(baseName).toString() == QLatin1String("Hall")
                && sync->currentLinkState() == SyncManager::InSync;
            return replaced;
        };
        tab->show();
        auto *button = tab->part<QPushButton>(QStringLiteral("linkButton12"));
        ASSERT_FALSE(button->isHidden());
        button->click();
        // Without this the test could pass although the question was answered before the recall
        // had arrived.
        ASSERT_TRUE(replaced);
        EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Synchronise Inputs")});
        ASSERT_TRUE(waitUntil([this] { return sync->currentLinkState() == SyncManager::InSync; }));
        // "Hall" as it was stored. Had the answer been carried out, "1->2" would leave both inputs
        // at -6 and "2->1" both at 0.
        EXPECT_DOUBLE_EQ(user->readValue(inputValue(0, Gain)).toDouble(), -6.0);
        EXPECT_DOUBLE_EQ(user->readValue(inputValue(1, Gain)).toDouble(), 0.0);
        EXPECT_FALSE(user->readValue(linkAddress(0)).toBool());
        EXPECT_FALSE(button->isChecked());
        // The window's preset alone is not enough: a stray write could have reached the amplifier,
        // so its running state is checked as well.
        const std::unique_ptr<DevicePreset> running = device->state().buildLivePreset();
        EXPECT_DOUBLE_EQ(running->readValue(inputValue(0, Gain)).toDouble(), -6.0);
        EXPECT_DOUBLE_EQ(running->readValue(inputValue(1, Gain)).toDouble(), 0.0);
        EXPECT_FALSE(running->readValue(linkAddress(0)).toBool());
    }
}

// With both gains at -6 dB there is nothing to choose, so one click links at once. Switching the
// link off overwrites nothing and asks nothing either.
TEST_F(PcTabMainTest, LinkingAgreeingInputsAsksNothing)
{
    build({3, 4, 7, 8});
    DialogAnswerer answerer;
    user->writeValue(inputValue(0, Gain), -6.0);
    user->writeValue(inputValue(1, Gain), -6.0);
    linkButton(0)->click();
    EXPECT_TRUE(answerer.shown.isEmpty());
    EXPECT_TRUE(user->readValue(linkAddress(0)).toBool());
    linkButton(0)->click();
    EXPECT_TRUE(answerer.shown.isEmpty());
    EXPECT_FALSE(user->readValue(linkAddress(0)).toBool());
}

// The chosen direction names source and target: "1->2" copies -3 dB over -9 dB, "2->1" the
// reverse. Cancel keeps both gains and also has to release the button that the click had pressed.
TEST_F(PcTabMainTest, LinkingDifferingInputsAsksForADirection)
{
    const struct {
        const char *answer;
        bool linked;
        double gain0, gain1;
    } cases[] = {
        {"Cancel", false, -3.0, -9.0},
        {"Sync Input 1->2", true, -3.0, -3.0},
        {"Sync Input 2->1", true, -9.0, -9.0},
    };
    for (const auto &c : cases) {
        build({3, 4, 7, 8});
        user->writeValue(inputValue(0, Gain), -3.0);
        user->writeValue(inputValue(1, Gain), -9.0);
        DialogAnswerer answerer;
        // The answer is queued before the click, because the values are read as soon as the click
        // returns.
        answerer.buttons << QLatin1String(c.answer);
        linkButton(0)->click();
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown.first().title, QStringLiteral("Synchronise Inputs"));
        EXPECT_EQ(answerer.shown.first().text, QStringLiteral("Some values on Inputs 1 and 2 differ. Do you want to..."));
        EXPECT_EQ(user->readValue(linkAddress(0)).toBool(), c.linked) << c.answer;
        EXPECT_EQ(linkButton(0)->isChecked(), c.linked) << c.answer;
        EXPECT_DOUBLE_EQ(user->readValue(inputValue(0, Gain)).toDouble(), c.gain0) << c.answer;
        EXPECT_DOUBLE_EQ(user->readValue(inputValue(1, Gain)).toDouble(), c.gain1) << c.answer;
    }
}

// Either direction overwrites one input's settings: Return in the question changes neither.
TEST_F(PcTabMainTest, ReturnInTheLinkQuestionOverwritesNoInput)
{
    build({3, 4, 7, 8});
    user->writeValue(inputValue(0, Gain), -3.0);
    user->writeValue(inputValue(1, Gain), -9.0);
    DialogAnswerer answerer;
    // Presses the key in the box instead of naming a button, so the outcome shows what Return
    // alone does. It must match Cancel: no link and both gains kept.
    answerer.beforeAnswer = [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); };
    linkButton(0)->click();
    ASSERT_EQ(answerer.titles(), QStringList {QStringLiteral("Synchronise Inputs")});
    EXPECT_FALSE(user->readValue(linkAddress(0)).toBool());
    EXPECT_DOUBLE_EQ(user->readValue(inputValue(0, Gain)).toDouble(), -3.0);
    EXPECT_DOUBLE_EQ(user->readValue(inputValue(1, Gain)).toDouble(), -9.0);
}

// Input levels of 1.0 and 0.1 read 0 and -20 dB; zero and NaN fall to -60.
TEST_F(PcTabMainTest, MonitoringLevelsDriveTheMetersAndDamagedLevelsShowEmptyBars)
{
    build({3, 4, 7, 8});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    tab->displayMonitoringData(nullptr, MonitoringData(monitoring({1.0f, 0.1f, 0.0f, nan}, {0.5f, -1.0f})));
    EXPECT_NEAR(tab->inputMeters().at(0)->level(), 0, 1e-5);
    EXPECT_NEAR(tab->inputMeters().at(1)->level(), -20, 1e-4);
    EXPECT_EQ(tab->inputMeters().at(2)->level(), -60);
    EXPECT_EQ(tab->inputMeters().at(3)->level(), -60);
    EXPECT_NEAR(tab->outputMeters().at(0)->outLevelMeter()->level(), -6.0206, 1e-3);
    // Covers two cases in one loop: the second output was sent as -1.0, and the remaining ones
    // were not in the message at all.
    for (int k = 1; k < PcTabMain::NOutputs; ++k)
        EXPECT_EQ(tab->outputMeters().at(k)->outLevelMeter()->level(), -60) << k;
}

// An amplifier that is unplugged, or a controller that is closed and shown again, sends no monitoring: the limiter
// lamps and RMS bars, which do not fall back on their own, must not go on showing the last message as live.
TEST_F(PcTabMainTest, StripsFallBackToIdleWhenMonitoringStops)
{
    build({3, 4, 7, 8});
    SimulatedMonitoring::Levels levels;
    levels.outputs = {1.5f, 0.5f};
    tSignalSummaryExtensionBlock limiting;
    limiting.peakLimiterFactor = 0.5f;
    limiting.rmsLimiterFactor = 0.8f;
    limiting.rms = 200;
    tab->displayMonitoringData(nullptr, MonitoringData(SimulatedMonitoring::packet(levels, {}, {limiting})));
    const PcOutputMeterWidget *strip = tab->outputMeters().at(0);
    // The lamps and the bar must first be seen active, or the wait below would be satisfied by a
    // strip that never showed the message.
    ASSERT_EQ(strip->peakLimLed()->brush().color(), Palette::LevelLimit);
    ASSERT_EQ(strip->rmsLimLed()->brush().color(), Palette::LevelLimit);
    ASSERT_EQ(strip->tempMeter()->level(), 200);

    // No further message is sent; the strip has to return to idle by itself while the wait runs.
    // The lamps and the bar have to be idle at the same moment.
    EXPECT_TRUE(TestSupport::waitUntil([strip] {
        return strip->peakLimLed()->brush().color() == Palette::MeterBackground
            && strip->rmsLimLed()->brush().color() == Palette::MeterBackground && strip->tempMeter()->level() == 0;
    }));
}

// The bar shows both reductions added in dB: 0.5 is -6.02, so two of them give about -12, while
// 0.99 with 0.5 gives -0.09 - 6.02 = -6.1. A factor of 0.99 moves the bar a little but does not
// light its lamp. A disabled strip keeps its lamps dark, yet the bar still follows the data.
TEST(PcOutputMeterWidgetTest, LimiterLampsLightBelowTheActingFactor)
{
    const struct {
        float peak, rms;
        bool enabled;
        bool peakLit, rmsLit;
        double reduction;
    } cases[] = {
        {1.0f, 1.0f, true, false, false, 0},
        {0.5f, 0.5f, true, true, true, -12},
        {0.99f, 0.5f, true, false, true, -6.1},
        {0.5f, 0.5f, false, false, false, -12},
        // Damaged factors tell of no reduction: the bar stays empty, as the lamps stay dark.
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, true, false, false, 0},
        {1.0f, std::numeric_limits<float>::infinity(), true, false, false, 0},
    };
    for (const auto &c : cases) {
        PcOutputMeterWidget strip;
        strip.setEnabled(c.enabled);
        tSignalSummaryExtensionBlock block;
        block.peakLimiterFactor = c.peak;
        block.rmsLimiterFactor = c.rms;
        block.rms = 255;
        strip.setData(0, block);
        EXPECT_EQ(strip.peakLimLed()->brush().color(), c.peakLit ? Palette::LevelLimit : Palette::MeterBackground);
        EXPECT_EQ(strip.rmsLimLed()->brush().color(), c.rmsLit ? Palette::LevelLimit : Palette::MeterBackground);
        EXPECT_NEAR(strip.limiterMeter()->level(), c.reduction, 0.1) << c.peak;
        // The level passed to setData() is 0, so the output meter rests at its lower end whatever
        // the limiters report.
        EXPECT_EQ(strip.outLevelMeter()->level(), -60);
        EXPECT_EQ(strip.tempMeter()->level(), 255);
    }
}

// A strip whose output the base preset loses is disabled while its limiters may be acting: its lamps go dark at once,
// not with the next monitoring message, whether the strip or the page around it is disabled.
TEST(PcOutputMeterWidgetTest, LimiterLampsGoDarkWhenTheStripIsDisabled)
{
    // Qt passes a parent's disabled state on to its children, so the strip has to react to that as
    // it does to its own setEnabled(false).
    for (const bool byParent : {false, true}) {
        QWidget page;
        auto *strip = new PcOutputMeterWidget(&page);
        tSignalSummaryExtensionBlock limiting;
        limiting.peakLimiterFactor = 0.5f;
        limiting.rmsLimiterFactor = 0.5f;
        strip->setData(1, limiting);
        // Lit first, so that the dark lamps below are the result of disabling and not of the
        // initial state.
        ASSERT_EQ(strip->peakLimLed()->brush().color(), Palette::LevelLimit) << byParent;
        ASSERT_EQ(strip->rmsLimLed()->brush().color(), Palette::LevelLimit) << byParent;
        (byParent ? &page : static_cast<QWidget *>(strip))->setEnabled(false);
        EXPECT_EQ(strip->peakLimLed()->brush().color(), Palette::MeterBackground) << byParent;
        EXPECT_EQ(strip->rmsLimLed()->brush().color(), Palette::MeterBackground) << byParent;
    }
}

TEST(ConnectionLineTest, RiseRightBendsUpAlongTheRightEdge)
{
    ConnectionLine line;
    line.resize(20, 11);
    line.setDirection(ConnectionLine::RiseRight);
    QImage image(20, 11, QImage::Format_ARGB32);
    // A new QImage has undefined contents. From a transparent start, the alpha value of a pixel
    // tells whether the line was drawn there.
    image.fill(Qt::transparent);
    // Empty flags leave out the window background, which render() draws by default and which would
    // make pixels beside the line opaque.
    line.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // The widget is 11 pixels high, so the horizontal leg runs in the middle row, 5. The line
    // rises from there, and rows 6 to 10 must stay empty.
    for (int y = 6; y < 11; ++y) {
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
    }
    // The horizontal leg at y = 5 from the left edge to x = 14, the top right corner reached at x = 19.
    for (int x = 0; x <= 14; ++x)
        EXPECT_NE(qAlpha(image.pixel(x, 5)), 0) << x;
    // The bend between x = 14 and the corner is left unchecked; the opposite corner must be empty,
    // which tells this direction from one that rises on the left.
    EXPECT_NE(qAlpha(image.pixel(19, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

} // namespace test_pctabmain
