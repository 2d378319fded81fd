/*
 * Checks the Zub functions that count, add, remove and convert the outputs of a device preset.
 * Layouts are written as strings with one letter per output from index 0, "r" for real and "v" for
 * virtual, so a test builds a preset from a string, changes it and compares the new string. Tests
 * that care how a change is made use a recording description, which logs writes and resizes made
 * through the preset's rules and is cleared after the setup. The later tests run the follow-up
 * steps too: an addition is followed by the default crossover lock setup and then the consistency
 * pass, a removal by the lock setup alone.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "preset/qelexception.h"
#include "presetlogic/zubpresethelper.h"

#include "support/eventloop.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace test_zubchannellayout {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ZubTestPresets::layoutOf;
using ZubTestPresets::setLayout;
using ZubTestPresets::withLayout;

// The two-way default preset of a four-output amplifier, under the given crossover type.
std::unique_ptr<DevicePreset> twoWayPreset(ZubTestProject &project, int xoverType)
{
    // The device is selected before the preset gets the context, and the crossover type is written
    // last, when the rules can already consult the device. The caller owns the project and must
    // keep it alive longer than the returned preset, which was handed the address of its context.
    project.selectDevice(136);
    auto preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    preset->setContext(&project.context);
    preset->writeValue({Device, TuvTags::XoverType}, xoverType);
    return preset;
}

// Gives output i the gain -(i + 1) dB, to tell the outputs apart after a change of the layout.
void numberOutputs(DevicePreset *preset)
{
    // Three outputs get -1, -2 and -3 dB. No output gets 0 dB, the gain a newly added output has,
    // so a new one cannot be mistaken for an old one.
    for (int i = 0; i < preset->nOutputs(); ++i)
        preset->outputItem(i)->child(Gain, 0)->setDataFromVariant(-1.0 - i);
}

// Reads the gains in output order, so the list shows both which outputs survived a change and
// where they ended up.
QVariantList gains(const DevicePreset *preset)
{
    return readValues(preset, TreeItemBatchAddress {Device, Output, TreeItemBatchAddress::Wildcard {}, Gain});
}

QStringList texts(const QList<TreeItemAddress> &addresses)
{
    QStringList result;
    for (const TreeItemAddress &a : addresses)
        result.append(a.toString());
    return result;
}

// The expected counts for one layout. Virtual outputs before the first real one count as below,
// and the remaining virtual ones as above, even between two real outputs: "rvr" has 0 below, 1
// above and 2 real. Without a real output they count as below, so "vvv" gives 3, 0 and 0.
struct CountCase
{
    const char *layout;
    int below;
    int above;
    int real;
};

class ZubChannelLayoutCounts : public testing::TestWithParam<CountCase>
{
};

TEST_P(ZubChannelLayoutCounts, CountTheOutputsByTheirPlaceInTheLayout)
{
    const CountCase c = GetParam();
    const auto preset = withLayout(c.layout);
    EXPECT_EQ(Zub::nVirtualOutputsBelow(preset.get()), c.below);
    EXPECT_EQ(Zub::nVirtualOutputsAbove(preset.get()), c.above);
    EXPECT_EQ(Zub::nRealOutputs(preset.get()), c.real);
    // The loop runs to the string's terminating zero and so visits as many outputs as the layout
    // has letters. The position is the index less the virtual outputs below, not a count of real
    // outputs passed: "vrrv" gives -1, 0, 1, 2, and in "rvr" the second real output has position
    // 2.
    for (int i = 0; c.layout[i]; ++i) {
        EXPECT_EQ(Zub::isOutputReal(preset.get(), i), c.layout[i] == 'r') << i;
        EXPECT_EQ(Zub::realOutputPosition(preset.get(), outputAddress(i)), i - c.below) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ZubChannelLayout, ZubChannelLayoutCounts,
                         testing::Values(CountCase {"r", 0, 0, 1}, CountCase {"vrrv", 1, 1, 2},
                                         CountCase {"rvr", 0, 1, 2}, CountCase {"vvv", 3, 0, 0},
                                         CountCase {"vvrrv", 2, 1, 2}, CountCase {"rrrrrr", 0, 0, 6}));

// An output that lacks the virtual flag must count as real instead of causing an error, so the
// four outputs of this preset give 4 real and none virtual. The null check is an ASSERT because
// the lines after it dereference the preset.
TEST(ZubChannelLayout, OutputsWithoutVirtualFlagAreReal)
{
    const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(module->outputItem(0)->hasChild(Virtual));
    EXPECT_TRUE(Zub::isRealOutputItem(module->outputItem(0)));
    EXPECT_EQ(Zub::nRealOutputs(module.get()), 4);
    EXPECT_EQ(Zub::nVirtualOutputsBelow(module.get()), 0);
    EXPECT_EQ(Zub::nVirtualOutputsAbove(module.get()), 0);
}

TEST(ZubChannelLayout, AskingForAMissingOutputThrows)
{
    // The valid indexes of "rr" are 0 and 1, so index 2 is the first one past the end.
    const auto preset = withLayout("rr");
    EXPECT_THROW(Zub::isOutputReal(preset.get(), 2), ChildNotFoundError);
}

TEST(ZubChannelLayout, AnOutputIsOffExactlyForInputTypeOff)
{
    const auto preset = withLayout("r");
    // One output is taken through the input type numbers 0 to 25, and the answer has to agree with
    // the comparison to Off for each of them. The number is put straight into the item, so no rule
    // can replace it before it is read.
    for (int type = 0; type <= 25; ++type) {
        preset->outputItem(0)->child(Inputtype, 0)->setDataFromBinaryImported(type);
        EXPECT_EQ(Zub::isOutputOff(preset.get(), 0), type == Zub::Off) << type;
    }
    const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
    // An output without an input type is reported as not off, rather than raising an error.
    EXPECT_FALSE(Zub::isOutputOff(module.get(), 0));
}

// A layout before and after one real output is added. The index is given separately because the
// strings alone cannot tell which "r" is new: "rvr" becoming "rrvr" could have gained index 0 or
// 1.
struct AddCase
{
    const char *before;
    const char *after;
    // The index the new output lands at.
    int at;
};

class ZubChannelLayoutAddReal : public testing::TestWithParam<AddCase>
{
};

TEST_P(ZubChannelLayoutAddReal, JoinsTheEndOfTheRealRun)
{
    const AddCase c = GetParam();
    const auto preset = withLayout(c.before);
    numberOutputs(preset.get());
    // The expected list is taken before the change and completed by inserting 0.0 at the new
    // index. For "vrrv" it goes from -1, -2, -3, -4 to -1, -2, -3, 0, -4, which proves that the
    // upper virtual output moved up with its value.
    QVariantList expectedGains = gains(preset.get());
    // The spy is created after the numbering so that it sees only the signals of the addition. One
    // signal carrying the device address is required; a signal per moved output would fail the
    // test.
    QSignalSpy structure(preset.get(), &DevicePreset::structureChanged);

    Zub::addRealOutput(preset.get());
    EXPECT_EQ(layoutOf(preset.get()), QString::fromLatin1(c.after));
    // The new output carries the defaults; the others kept their places and values.
    expectedGains.insert(c.at, 0.0);
    EXPECT_EQ(gains(preset.get()), expectedGains);
    EXPECT_EQ(preset->readValue(outputAddress(c.at).child(Inputtype)).toInt(), Zub::User1);
    ASSERT_EQ(structure.count(), 1);
    EXPECT_EQ(structure.at(0).at(0).value<TreeItemAddress>(), deviceAddress());
    // Appended, it follows the last output directly, not the device's other children.
    if (c.at == preset->nOutputs() - 1 && c.at > 0) {
        // Reached for "r" and "vvv", where the new output is the last. The condition on the index
        // being above 0 keeps the lookup of the preceding output valid.
        const QList<TreeItem *> &children = preset->deviceItem()->childItems();
        EXPECT_EQ(children.indexOf(preset->outputItem(c.at)), children.indexOf(preset->outputItem(c.at - 1)) + 1);
    }
}

// Covers a second run that must not be extended, a virtual output above that has to move, a layout
// without real outputs, where the new one goes to the end, and the plain append.
INSTANTIATE_TEST_SUITE_P(ZubChannelLayout, ZubChannelLayoutAddReal,
                         testing::Values(AddCase {"rvr", "rrvr", 1}, AddCase {"vrrv", "vrrrv", 3},
                                         AddCase {"vvv", "vvvr", 3}, AddCase {"r", "rr", 1}));

TEST(ZubChannelLayout, AddingBeyondTheDescriptionsOutputsIsRefused)
{
    // The layout already holds six outputs, and one more of whichever kind must throw. The layout
    // is compared after the three attempts, so a refused addition may not leave a half-added
    // output or a changed flag behind.
    const auto preset = withLayout("vrrrrv");
    EXPECT_THROW(Zub::addRealOutput(preset.get()), FailedChildCreationError);
    EXPECT_THROW(Zub::addVirtualOutputBelow(preset.get()), FailedChildCreationError);
    EXPECT_THROW(Zub::addVirtualOutputAbove(preset.get()), FailedChildCreationError);
    EXPECT_EQ(layoutOf(preset.get()), QStringLiteral("vrrrrv"));
}

TEST(ZubChannelLayout, RemovingARealOutputTakesTheHighestOfTheFirstRun)
{
    // The gains show which output went. In "vrrv" the value -3 is missing, so index 2 was taken,
    // the upper end of the real run. In "rvr" the first run is index 0 alone, so -1 is missing and
    // the later real output stays. With "vv" there is nothing real to remove and nothing changes.
    const struct
    {
        const char *before;
        const char *after;
        QVariantList gains;
    } cases[] = {{"rvr", "vr", {-2.0, -3.0}},
                 {"vrrv", "vrv", {-1.0, -2.0, -4.0}},
                 {"rrr", "rr", {-1.0, -2.0}},
                 {"vv", "vv", {-1.0, -2.0}}};
    for (const auto &c : cases) {
        const auto preset = withLayout(c.before);
        numberOutputs(preset.get());
        Zub::removeRealOutput(preset.get());
        EXPECT_EQ(layoutOf(preset.get()), QString::fromLatin1(c.after)) << c.before;
        EXPECT_EQ(gains(preset.get()), c.gains) << c.before;
        // Pending deletions are processed inside the loop, while the preset of this case still
        // exists, so that none are carried into the next case.
        TestSupport::drainDeferredDeletes();
    }
}

// A hardware output counts the real outputs; one that carried an output that is gone or turned virtual is switched
// off rather than left on a number the amplifier no longer has.
TEST(ZubChannelLayout, HardwareOutputsOfARealOutputThatIsGoneAreSwitchedOff)
{
    const auto removeOne = [](DevicePreset *preset) { Zub::removeRealOutput(preset); };
    const auto keepTwo = [](DevicePreset *preset) { Zub::setNRealOutputs(preset, 2); };
    // The numbers are positions among the real outputs, with -1 for switched off. In "vrrrv"
    // removing one leaves positions 0 and 1, so 2, 0, 1, 2 becomes -1, 0, 1, -1. With "vv" no real
    // output goes, so the entries stay although they match no real output. For "rv", asking for
    // two converts the virtual output, and the entry 1 is kept.
    const struct
    {
        const char *layout;
        std::function<void(DevicePreset *)> change;
        QVector<int> before;
        QVector<int> after;
    } cases[] = {{"vrrrv", removeOne, {2, 0, 1, 2}, {-1, 0, 1, -1}},
                 {"rr", removeOne, {1, -1, 0, 1, 1, 0}, {-1, -1, 0, -1, -1, 0}},
                 {"rrrr", removeOne, {0, 1, 2}, {0, 1, 2}},
                 {"vv", removeOne, {0, 1}, {0, 1}},
                 {"vrrrr", keepTwo, {3, 2, 1, 0}, {-1, -1, 1, 0}},
                 {"rv", keepTwo, {1, 0}, {1, 0}}};
    for (const auto &c : cases) {
        const auto preset = withLayout(c.layout);
        // The number of hardware outputs is set to fit the case and is independent of the number
        // of outputs: "rr" is tested with six. Duplicates are allowed, and each hardware output
        // that names the lost position has to be switched off.
        preset->setNChildren(deviceAddress(), Hardwareoutput, c.before.size());
        for (int h = 0; h < c.before.size(); ++h)
            ZubTestPresets::setDirect(preset.get(), TreeItemAddress {Device, Hardwareoutput, h, OutputMap},
                                      c.before.at(h));
        c.change(preset.get());
        EXPECT_EQ(readIntValues(preset.get(), {Device, Hardwareoutput, TreeItemBatchAddress::Wildcard {}, OutputMap}),
                  c.after)
            << c.layout;
        TestSupport::drainDeferredDeletes();
    }
}

TEST(ZubChannelLayout, VirtualOutputsAreAddedAtEitherEndThroughTheRules)
{
    RecordedPreset recorded("rr");
    DevicePreset &preset = recorded.preset;
    const RecordingZubDescription &description = recorded.description;

    // Adding at the upper end shows up as a resize to three outputs, and the new one is then
    // marked virtual by a write through the rules. That flag is the only value the addition may
    // write this way.
    Zub::addVirtualOutputAbove(&preset);
    EXPECT_EQ(layoutOf(&preset), QStringLiteral("rrv"));
    EXPECT_EQ(description.resizes, (QList<QPair<QString, int>> {{QStringLiteral("output"), 3}}));
    EXPECT_EQ(texts(description.writtenAddresses()), QStringList({"/device[0]/output[2]/virtual[0]"}));

    // The records are cleared so that the next expectations cover the second addition alone. The
    // gain set afterwards goes directly into the item and therefore does not appear among the
    // writes.
    description.clear();
    preset.outputItem(0)->child(Gain, 0)->setDataFromVariant(-3.0);
    Zub::addVirtualOutputBelow(&preset);
    EXPECT_EQ(layoutOf(&preset), QStringLiteral("vrrv"));
    // Adding at the lower end records no resize, unlike adding above. The gain of -3 set on output
    // 0 is found on output 1 afterwards, so the existing outputs moved up with their values
    // instead of being refilled.
    EXPECT_TRUE(description.resizes.isEmpty());
    EXPECT_EQ(texts(description.writtenAddresses()), QStringList({"/device[0]/output[0]/virtual[0]"}));
    EXPECT_EQ(preset.outputItem(1)->getChildData(Gain).toDouble(), -3.0);
    EXPECT_EQ(Zub::nVirtualOutputsBelow(&preset), 1);
    EXPECT_EQ(Zub::nVirtualOutputsAbove(&preset), 1);
}

TEST(ZubChannelLayout, RemovingAVirtualOutputRestoresTheLockSetup)
{
    RecordedPreset recorded("vrrv");
    DevicePreset &preset = recorded.preset;
    const RecordingZubDescription &description = recorded.description;

    Zub::removeVirtualOutputAbove(&preset);
    EXPECT_EQ(layoutOf(&preset), QStringLiteral("vrr"));
    // Writing the input type of output 0 is how the default lock setup is triggered on an
    // amplifier preset, so this single write shows that the removal ended with it. Output 0 is
    // written although the removal took place at the other end.
    EXPECT_EQ(texts(description.writtenAddresses()), QStringList({"/device[0]/output[0]/inputtype[0]"}));

    description.clear();
    Zub::removeVirtualOutputBelow(&preset);
    EXPECT_EQ(layoutOf(&preset), QStringLiteral("rr"));
    // After removing the lowest output, index 0 names the output that used to be index 1. The
    // write therefore has to come after the removal, or it would go to the output that is leaving.
    EXPECT_EQ(texts(description.writtenAddresses()), QStringList({"/device[0]/output[0]/inputtype[0]"}));
    TestSupport::drainDeferredDeletes();
}

TEST(ZubChannelLayout, RemovingAVirtualOutputNeverRemovesARealOne)
{
    RecordedPreset recorded("rr");
    DevicePreset &preset = recorded.preset;
    const RecordingZubDescription &description = recorded.description;
    // With no virtual output at either end both calls do nothing. The empty write list also
    // excludes a needless lock setup, which would have written an input type.
    Zub::removeVirtualOutputAbove(&preset);
    Zub::removeVirtualOutputBelow(&preset);
    EXPECT_EQ(layoutOf(&preset), QStringLiteral("rr"));
    EXPECT_TRUE(description.writes.isEmpty());
}

// One request for a number of real outputs. The request may exceed the outputs present, in which
// case outputs are added, or be negative, which is treated as 0.
struct RealCountCase
{
    const char *before;
    int requested;
    const char *after;
    // Whether outputs were added, and so the consistency pass ran.
    bool added;
};

class ZubChannelLayoutSetNReal : public testing::TestWithParam<RealCountCase>
{
};

TEST_P(ZubChannelLayoutSetNReal, ConvertsNeighboursFirstThenAdds)
{
    const RealCountCase c = GetParam();
    RecordedPreset recorded(c.before);
    DevicePreset &preset = recorded.preset;
    const RecordingZubDescription &description = recorded.description;

    Zub::setNRealOutputs(&preset, c.requested);
    EXPECT_EQ(layoutOf(&preset), QString::fromLatin1(c.after));
    EXPECT_EQ(Zub::nRealOutputs(&preset), std::max(c.requested, 0));
    // The write of the crossover type serves as the mark of the consistency pass. It is counted
    // rather than looked up because the pass must run once for the whole request: going from "rr"
    // to five adds three outputs but still gives one write.
    const int xoverTypeWrites = int(description.writtenAddresses().count(TreeItemAddress {Device, XoverType}));
    EXPECT_EQ(xoverTypeWrites, c.added ? 1 : 0);
}

// "vvrv" to 3 converts the virtual outputs below first and leaves the one above. "rv" to 4
// converts one output and adds two. Shrinking works from the top, so "vrrr" to 1 gives "vrvv":
// surplus outputs turn virtual and are not deleted. In "rvr" to 3 the gap is filled without adding
// an output.
INSTANTIATE_TEST_SUITE_P(ZubChannelLayout, ZubChannelLayoutSetNReal,
                         testing::Values(RealCountCase {"vvrv", 3, "rrrv", false},
                                         RealCountCase {"rv", 4, "rrrr", true},
                                         RealCountCase {"vrrr", 1, "vrvv", false},
                                         RealCountCase {"vrv", 1, "vrv", false}, RealCountCase {"rr", 5, "rrrrr", true},
                                         RealCountCase {"vrv", 3, "rrr", false}, RealCountCase {"rr", 0, "vv", false},
                                         RealCountCase {"rr", -2, "vv", false},
                                         // Real outputs that do not form one run.
                                         RealCountCase {"rvr", 3, "rrr", false}, RealCountCase {"rvr", 1, "rvv", false},
                                         RealCountCase {"rvrv", 4, "rrrr", false}));

TEST(ZubChannelLayout, SetNRealOutputsChangesNothingWhenTheCountFits)
{
    RecordedPreset recorded("vrrv");
    DevicePreset &preset = recorded.preset;
    const RecordingZubDescription &description = recorded.description;
    // The layout already has two real outputs. Both records must stay empty, so not even an
    // unchanged value may be written back.
    Zub::setNRealOutputs(&preset, 2);
    EXPECT_TRUE(description.writes.isEmpty());
    EXPECT_TRUE(description.resizes.isEmpty());
}

TEST(ZubChannelLayout, ConsistencyPassWritesEveryDependentValueBack)
{
    ZubTestProject project;
    project.selectDevice(154);
    // The description is declared before the preset, which was given its address, and so is
    // destroyed after it.
    const RecordingZubDescription description;
    DevicePreset preset(&description);
    preset.setContext(&project.context);
    ZubTestPresets::setOutputInputTypes(&preset, {Zub::AnalogDrc, Zub::Off, Zub::Analog1});
    // One crossover lock is created by hand, so that the pass has a lock whose three flags it must
    // write back. The records of this setup are cleared before the pass runs.
    preset.setNChildren(deviceAddress(), XoverLock, 1);
    description.clear();

    Zub::restoreConsistencyAfterAddingChannels(&preset);
    // Inputs the device does not offer become its first one; every input type is written, changed or not.
    EXPECT_EQ(readIntValues(&preset, {Device, Output, TreeItemBatchAddress::Wildcard {}, Inputtype}),
              QVector<int>({Zub::User1, Zub::User1, Zub::Analog1}));
    // The lists are compared in order: input types by output, then the crossover type, the delay
    // and SPL locks, and last the flags of the crossover lock. Output 2 appears although its value
    // did not change, since the write itself is what makes the rules run.
    EXPECT_EQ(
        texts(description.writtenAddresses()),
        QStringList({"/device[0]/output[0]/inputtype[0]", "/device[0]/output[1]/inputtype[0]",
                     "/device[0]/output[2]/inputtype[0]", "/device[0]/xover-type[0]", "/device[0]/delay-locked[0]",
                     "/device[0]/spl-locked[0]", "/device[0]/xover-lock[0]/frequency-locked[0]",
                     "/device[0]/xover-lock[0]/order-locked[0]", "/device[0]/xover-lock[0]/characteristic-locked[0]"}));
    // The pass also sets the number of outputs to the 3 it already is, which makes the resize rule
    // run without changing the layout.
    EXPECT_EQ(description.resizes, (QList<QPair<QString, int>> {{QStringLiteral("output"), 3}}));
}

// The index says where the new output lands in the two-output preset: 2 when a real or an upper
// virtual output is appended, 0 when a virtual one is put below.
struct NewOutputCase
{
    int xoverType;
    void (*add)(DevicePreset *);
    int added;
};

class ZubChannelLayoutNewOutput : public testing::TestWithParam<NewOutputCase>
{
};

// An added output is not user-controllable; under the crossover types that keep the IIR filters, nothing else makes
// its IIRs unconfigurable.
TEST_P(ZubChannelLayoutNewOutput, IsAddedWithoutUserControllableIirs)
{
    const NewOutputCase c = GetParam();
    ZubTestProject project;
    const auto preset = twoWayPreset(project, c.xoverType);
    // The flag is cleared on the existing outputs first, so that a report about it after the
    // change can only stem from the added output.
    for (int i = 0; i < preset->nOutputs(); ++i)
        preset->writeValue(outputAddress(i).child(IsSpecial), false);

    c.add(preset.get());
    Zub::restoreDefaultXoverLockSetup(preset.get());
    Zub::restoreConsistencyAfterAddingChannels(preset.get());
    EXPECT_FALSE(preset->readValue(outputAddress(c.added).child(IirsConfigurable)).toBool());
    // Only reports that mention the two flags are compared; others the preset may give do not
    // matter here.
    EXPECT_EQ(ZubTestPresets::describeReports(preset->errorReports())
                  .filter(QRegularExpression(QStringLiteral("is-special|iirs-configurable"))),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(ZubChannelLayout, ZubChannelLayoutNewOutput,
                         testing::Values(NewOutputCase {Zub::XoverIir, Zub::addRealOutput, 2},
                                         NewOutputCase {Zub::XoverCustom, Zub::addRealOutput, 2},
                                         NewOutputCase {Zub::XoverIir, Zub::addVirtualOutputAbove, 2},
                                         NewOutputCase {Zub::XoverCustom, Zub::addVirtualOutputBelow, 0}));

// The layout changes as the developer window makes them.
void addBelow(DevicePreset *preset)
{
    // The order matters: the new output must exist before the locks are set up for the new layout,
    // and the consistency pass then works on outputs and locks that match. The removing helpers
    // leave the pass out.
    Zub::addVirtualOutputBelow(preset);
    Zub::restoreDefaultXoverLockSetup(preset);
    Zub::restoreConsistencyAfterAddingChannels(preset);
}

void removeBelow(DevicePreset *preset)
{
    Zub::removeVirtualOutputBelow(preset);
    Zub::restoreDefaultXoverLockSetup(preset);
}

void addReal(DevicePreset *preset)
{
    Zub::addRealOutput(preset);
    Zub::restoreDefaultXoverLockSetup(preset);
    Zub::restoreConsistencyAfterAddingChannels(preset);
}

void removeReal(DevicePreset *preset)
{
    Zub::removeRealOutput(preset);
    Zub::restoreDefaultXoverLockSetup(preset);
}

// The pairs hold output indexes, and the same two physical neighbours have different indexes
// before and after. Adding one output below turns 0 and 1 into 1 and 2.
struct KeptLinkCase
{
    // Used as the suffix of the test's name, so it must be unique in the suite and consist of
    // letters, digits and underscores.
    const char *name;
    int presetType;
    const char *layout;
    void (*change)(DevicePreset *);
    // The outputs of the linked crossover before and after the change.
    QPair<int, int> before;
    QPair<int, int> after;
};

class ZubChannelLayoutKeptLink : public testing::TestWithParam<KeptLinkCase>
{
};

// A crossover whose two outputs stay keeps its link and overlap settings when outputs come or go around them.
TEST_P(ZubChannelLayoutKeptLink, ALinkedCrossoverStaysWithItsOutputs)
{
    const KeptLinkCase c = GetParam();
    const auto preset = ZubTestPresets::empty(c.presetType);
    setLayout(preset.get(), c.layout);
    Zub::restoreDefaultXoverLockSetup(preset.get());
    // A lock has the same index as its pair in the list of lock pairs, so searching for the pair
    // gives the lock to link. The pair must exist in the starting layout; otherwise the search
    // yields -1, which is no lock.
    const TreeItemAddress linked {Device, XoverLock, ZubTestPresets::lockPairs(preset.get()).indexOf(c.before)};
    preset->writeValue(linked.child(FrequencyLocked), true);
    preset->writeValue(linked.child(OverlapActive), true);
    preset->writeValue(linked.child(OverlapRatio), 0.3);

    c.change(preset.get());
    TestSupport::drainDeferredDeletes();
    // The pairs are read again because the change can shift the lock indexes as well as the output
    // indexes; the address found before the change may now name another crossover.
    const QList<QPair<int, int>> pairs = ZubTestPresets::lockPairs(preset.get());
    ASSERT_TRUE(pairs.contains(c.after));
    // Checking the other locks too catches a link that was copied instead of moved. They must be
    // unlinked, without active overlap and at the ratio 0.5, while 0.3 belongs to the kept pair
    // alone.
    for (int j = 0; j < pairs.size(); ++j) {
        const TreeItemAddress lock {Device, XoverLock, j};
        const bool kept = pairs.at(j) == c.after;
        EXPECT_EQ(preset->readValue(lock.child(FrequencyLocked)).toBool(), kept) << j;
        EXPECT_EQ(preset->readValue(lock.child(OverlapActive)).toBool(), kept) << j;
        EXPECT_DOUBLE_EQ(preset->readValue(lock.child(OverlapRatio)).toDouble(), kept ? 0.3 : 0.5) << j;
    }
}

// The last two cases change a real output beneath a linked pair of virtual ones. In "rrvv" the new
// output takes index 2 and pushes the pair from 2 and 3 to 3 and 4; in "rrrvv" index 2 leaves and
// the pair drops back to 2 and 3.
INSTANTIATE_TEST_SUITE_P(ZubChannelLayout, ZubChannelLayoutKeptLink,
                         testing::ValuesIn(std::vector<KeptLinkCase> {
                             {"amplifier_add_below", 6500, "rr", addBelow, {0, 1}, {1, 2}},
                             {"amplifier_remove_below", 6500, "vrr", removeBelow, {1, 2}, {0, 1}},
                             {"dolk_add_below", 6401, "rr", addBelow, {0, 1}, {1, 2}},
                             {"dolk_remove_below", 6401, "vrr", removeBelow, {1, 2}, {0, 1}},
                             {"add_real_under_virtual", 6500, "rrvv", addReal, {2, 3}, {3, 4}},
                             {"remove_real_under_virtual", 6500, "rrrvv", removeReal, {3, 4}, {2, 3}},
                         }),
                         [](const testing::TestParamInfo<KeptLinkCase> &info) { return std::string(info.param.name); });

void addAbove(DevicePreset *preset)
{
    Zub::addVirtualOutputAbove(preset);
    Zub::restoreDefaultXoverLockSetup(preset);
    Zub::restoreConsistencyAfterAddingChannels(preset);
}

struct LockedTargetsCase
{
    const char *name;
    int xoverType;
    void (*add)(DevicePreset *);
};

class ZubChannelLayoutLockedTargets : public testing::TestWithParam<LockedTargetsCase>
{
};

// Locked target delays and SPLs are one value for all outputs; an added output joins it instead of bringing its
// defaults, which would either release the locks or, copied from a new first output, replace the value of all.
TEST_P(ZubChannelLayoutLockedTargets, AnAddedOutputTakesTheLockedTargets)
{
    const LockedTargetsCase c = GetParam();
    ZubTestProject project;
    const auto preset = twoWayPreset(project, c.xoverType);
    // The locks are switched on before the targets are written. Only output 1 is then written, yet
    // the lists below require the value on the other outputs as well, so the test relies on a
    // locked write reaching them.
    preset->writeValue({Device, DelayLocked}, true);
    preset->writeValue({Device, SplLocked}, true);
    preset->writeValue(outputAddress(1).child(CrossoverFir).child(TargetDelay), 8.0);
    preset->writeValue(outputAddress(1).child(CrossoverFir).child(TargetSpl), 95.0);

    c.add(preset.get());
    ASSERT_EQ(preset->nOutputs(), 3);
    // Reads the targets afresh at each call, in output order, so a new output at index 0 is
    // covered just like one at the end.
    const auto targets = [&preset](QLatin1String tag) {
        return readValues(preset.get(), {Device, Output, TreeItemBatchAddress::Wildcard {}, CrossoverFir, tag});
    };
    EXPECT_EQ(targets(TargetDelay), QVariantList({8.0, 8.0, 8.0}));
    EXPECT_EQ(targets(TargetSpl), QVariantList({95.0, 95.0, 95.0}));
    // Equal values alone would not be enough, because an addition could also release the locks.
    // Both must still be set, and no report may mention them.
    EXPECT_TRUE(preset->readValue({Device, DelayLocked}).toBool());
    EXPECT_TRUE(preset->readValue({Device, SplLocked}).toBool());
    EXPECT_EQ(ZubTestPresets::describeReports(preset->errorReports()).filter(QStringLiteral("locked")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(ZubChannelLayout, ZubChannelLayoutLockedTargets,
                         testing::ValuesIn(std::vector<LockedTargetsCase> {
                             {"fir_below", Zub::XoverFirWithCompensation, addBelow},
                             {"fir_above", Zub::XoverFirWithCompensation, addAbove},
                             {"fir_real", Zub::XoverFirWithoutCompensation, addReal},
                             {"custom_below", Zub::XoverCustom, addBelow},
                             {"custom_above", Zub::XoverCustom, addAbove},
                             {"custom_real", Zub::XoverCustom, addReal},
                         }),
                         [](const testing::TestParamInfo<LockedTargetsCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ZubChannelLayout, ConsistencyPassKeepsOffWhereTheDeviceOffersIt)
{
    ZubTestProject project;
    project.selectDevice(64);
    const auto preset = ZubTestPresets::empty(6500);
    preset->setContext(&project.context);
    // The device selected here offers Off, so Off stays, whereas User1 is replaced by Analog1, the
    // first input of this device. With device 154 the same pass turns Off into User1.
    ZubTestPresets::setOutputInputTypes(preset.get(), {Zub::Off, Zub::User1, Zub::Analog2});
    Zub::restoreConsistencyAfterAddingChannels(preset.get());
    EXPECT_EQ(readIntValues(preset.get(), {Device, Output, TreeItemBatchAddress::Wildcard {}, Inputtype}),
              QVector<int>({Zub::Off, Zub::Analog1, Zub::Analog2}));
}

TEST(ZubChannelLayout, ConsistencyPassWithoutContextKeepsTheInputTypes)
{
    // No context is set, so there is no device to compare the input types with. The pass then has
    // to leave them alone instead of replacing them or failing.
    const auto preset = ZubTestPresets::empty(6500);
    ZubTestPresets::setOutputInputTypes(preset.get(), {Zub::Aes3, Zub::Off});
    Zub::restoreConsistencyAfterAddingChannels(preset.get());
    EXPECT_EQ(readIntValues(preset.get(), {Device, Output, TreeItemBatchAddress::Wildcard {}, Inputtype}),
              QVector<int>({Zub::Aes3, Zub::Off}));
}

TEST(ZubChannelLayout, DefaultLockSetupRunsTheInputTypeRuleOrTheOutputResize)
{
    const RecordingZubDescription amplifier;
    DevicePreset preset(&amplifier);
    ZubTestPresets::setOutputInputTypes(&preset, {Zub::Analog2, Zub::Analog2});
    amplifier.clear();
    Zub::restoreDefaultXoverLockSetup(&preset);
    // The whole effect is one write that gives output 0 the input type it already has. Its value
    // must be unchanged; the write is made for the rule it triggers.
    ASSERT_EQ(amplifier.writes.size(), 1);
    EXPECT_EQ(amplifier.writes.at(0).first, (TreeItemAddress {Device, Output, 0, Inputtype}));
    EXPECT_EQ(amplifier.writes.at(0).second.toInt(), Zub::Analog2);
    EXPECT_TRUE(amplifier.resizes.isEmpty());

    // The DSP module's outputs have no input type.
    const RecordingZubDescription module(QStringLiteral(":/vk5config"));
    DevicePreset modulePreset(&module);
    modulePreset.setNOutputs(3);
    module.clear();
    Zub::restoreDefaultXoverLockSetup(&modulePreset);
    EXPECT_TRUE(module.writes.isEmpty());
    // Without an input type to write, the setup sets the number of outputs to its present value of
    // 3 and leaves the work to the resize rule.
    EXPECT_EQ(module.resizes, (QList<QPair<QString, int>> {{QStringLiteral("output"), 3}}));
}

} // namespace

} // namespace test_zubchannellayout
