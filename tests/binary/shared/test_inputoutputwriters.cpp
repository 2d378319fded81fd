/*
 * Runs the shared input and output writers on a preset tree and inspects what arrives in a plain
 * Channel. ChannelBlock stands in for a family's block type and passes the writers' setter calls
 * on to that Channel. Children the writers do not handle themselves go to a callback, which
 * records the tags in the fixture's list and answers whether it took them. EQs are written into
 * biquad slots after those reserved for the filters, and the parameterised cases at the end probe
 * the slot limit.
 */
#include "binary/shared/inputoutputwriters.h"
#include "binary/shared/tbiquad.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "binary/shared/imagebytes.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace test_inputoutputwriters {

namespace {

using namespace TuvTags;

const PresetDescription &description()
{
    // Loaded once and kept until the program ends, because the presets are built on a pointer to
    // it.
    static const PresetDescription d(testDataPath("/binary/ryn/ryn.xml"));
    return d;
}

// What the writers need of a family's input and output blocks, over plain fields. The biquad array is longer than
// the slot count handed to the writers, so that a write past the channel's slots would show.
struct Channel
{
    // Slots beyond the count given to the writer; they belong to the array, so a stray write into
    // them can be detected without touching foreign memory.
    static constexpr int SpareSlots = 4;

    // The vector value-initialises its elements, and the tests rely on this when they take flags
    // of 0 to mean that a slot was not written.
    explicit Channel(int nSlots)
        : biquads(size_t(nSlots + SpareSlots))
    {
    }

    quint16 delay = 0, gain = 0, extGain = 0, maxV = 0, impedance = 0, maxW = 0, flags = 0;
    quint8 hardwareinput = 0, sensitivity = 0, senseMin = 0, senseMax = 0;
    QString name;
    std::vector<tBiquad> biquads;
};

// A wrapper over the channel, as the family blocks are wrappers over their records.
class ChannelBlock
{
public:
    // Holds a pointer, not a copy, so a temporary block passed to a writer still changes the
    // test's channel. The channel must outlive the block.
    explicit ChannelBlock(Channel &channel)
        : m_channel(&channel)
    {
    }

    void setDelay(quint16 v) { m_channel->delay = v; }
    void setGain(quint16 v) { m_channel->gain = v; }
    void setExtGain(quint16 v) { m_channel->extGain = v; }
    void setMaxV(quint16 v) { m_channel->maxV = v; }
    void setImpedance(quint16 v) { m_channel->impedance = v; }
    void setMaxW(quint16 v) { m_channel->maxW = v; }
    void setHardwareinput(quint8 v) { m_channel->hardwareinput = v; }
    void setAnalogInputSensitivity(quint8 v) { m_channel->sensitivity = v; }
    void setAnalogInputSenseMin(quint8 v) { m_channel->senseMin = v; }
    void setAnalogInputSenseMax(quint8 v) { m_channel->senseMax = v; }
    void setName(const QString &name) { m_channel->name = name; }
    // at() throws beyond the spare slots, so even a badly wrong index cannot corrupt memory.
    tBiquad *rawBiquad(int i) const { return &m_channel->biquads.at(size_t(i)); }
    // Sets or clears only the given bit and leaves the others as they were, which lets a test
    // start from flags that are already set.
    void setFlag(quint16 bit, bool on) { m_channel->flags = on ? (m_channel->flags | bit) : (m_channel->flags & ~bit); }

private:
    Channel *m_channel;
};

class InputOutputWriters : public ::testing::Test
{
protected:
    // A destructor's body runs before the members are destroyed, so the drain happens while preset
    // still exists.
    ~InputOutputWriters() override { TestSupport::drainDeferredDeletes(); }

    TreeItem *input() const { return preset.inputItem(0); }
    TreeItem *output() const { return preset.outputItem(0); }

    // A callback that takes nothing and records what it was offered.
    Shared::ChildWriter refuseAll()
    {
        // The lambda captures the fixture, and tags from successive writer calls pile up in
        // offered until a test clears it.
        return [this](const QString &tag, const TreeItem *) {
            offered.append(tag);
            return false;
        };
    }
    Shared::ChildWriter takeAll()
    {
        return [this](const QString &tag, const TreeItem *) {
            offered.append(tag);
            return true;
        };
    }

    static TreeItem *addEq(TreeItem *channel, int frequency)
    {
        // The frequency is passed as the integer the device stores, the same number the tests
        // later expect in the biquad.
        TreeItem *eq = channel->createChild(Eq);
        eq->setChildDataFromBinaryImported(Frequency, frequency);
        return eq;
    }

    DevicePreset preset {&description()};
    QStringList offered;
};

TEST_F(InputOutputWriters, EqsFollowTheSlotsOfTheFilters)
{
    // An order needs half its value in slots, rounded up: 2 takes one and 3 takes two. The filters
    // thus reserve slots 0 to 2, and the first EQ lands in slot 3.
    for (const char *order : {"2", "3"})
        input()->createChild(Filter)->setChildDataFromVariant(Order, QLatin1String(order));
    addEq(input(), 2000);
    Channel channel(10);
    Shared::writeInput(input(), ChannelBlock(channel), 10, takeAll());
    // The filter slots are reserved but stay empty: the writer skips them without filling them.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(quint16(channel.biquads[size_t(slot)].flags), 0) << slot;
    EXPECT_TRUE(channel.biquads[3].isEqSlot());
    EXPECT_EQ(quint16(channel.biquads[3].frequency), 2000);
    EXPECT_EQ(quint16(channel.biquads[4].flags), 0);
}

TEST_F(InputOutputWriters, NumericChildrenGoToTheirFieldsAsDeviceIntegers)
{
    struct Field
    {
        bool isOutput;
        QLatin1String tag;
        int value;
        // Reads the field the value should have reached, widened to int so that 8-bit and 16-bit
        // fields compare alike.
        std::function<int(const Channel &)> field;
    };
    // Within one direction no two values are equal, so a value that ends up in another field is
    // noticed. Those meant for 8-bit fields stay below 256.
    const Field fields[] = {
        {false, Delay, 480, [](const Channel &c) { return c.delay; }},
        {false, Gain, 740, [](const Channel &c) { return c.gain; }},
        {false, Hardwareinput, 3, [](const Channel &c) { return c.hardwareinput; }},
        {false, Sensitivity, 44, [](const Channel &c) { return c.sensitivity; }},
        {false, SensitivityMin, 5, [](const Channel &c) { return c.senseMin; }},
        {false, SensitivityMax, 77, [](const Channel &c) { return c.senseMax; }},
        {true, Delay, 96, [](const Channel &c) { return c.delay; }},
        {true, Gain, 810, [](const Channel &c) { return c.gain; }},
        {true, Extgain, 260, [](const Channel &c) { return c.extGain; }},
        {true, Maxv, 229, [](const Channel &c) { return c.maxV; }},
        {true, Impedance, 400, [](const Channel &c) { return c.impedance; }},
        {true, Maxw, 5000, [](const Channel &c) { return c.maxW; }},
    };
    for (const Field &f : fields)
        (f.isOutput ? output() : input())->setChildDataFromBinaryImported(f.tag, f.value);
    output()->setChildDataFromVariant(Name, QStringLiteral("Top left"));
    // Separate channels are needed because delay and gain occur in both directions and would
    // overwrite each other.
    Channel inputChannel(10);
    Channel outputChannel(10);
    Shared::writeInput(input(), ChannelBlock(inputChannel), 10, takeAll());
    Shared::writeOutput(output(), ChannelBlock(outputChannel), 10, takeAll());
    for (const Field &f : fields)
        EXPECT_EQ(f.field(f.isOutput ? outputChannel : inputChannel), f.value) << f.isOutput << " " << f.tag.data();
    EXPECT_EQ(outputChannel.name, QStringLiteral("Top left"));
}

TEST_F(InputOutputWriters, InputFlags)
{
    input()->setChildDataFromVariant(Mute, true);
    input()->setChildDataFromVariant(Highpass, false);
    Channel channel(10);
    channel.flags = Shared::ChannelFlag::Highpass; // cleared by a false value
    Shared::writeInput(input(), ChannelBlock(channel), 10, takeAll());
    // 0x8000 plus 0x2000 for mute; the highpass bit set beforehand is gone.
    EXPECT_EQ(channel.flags, 0xA000);

    // The channel keeps its flags from the first write. The five tags add 0x4000, 0x1000, 0x0800,
    // 0x0400 and 0x0200, and the mute bit 0x2000 has to be cleared actively, which with 0x8000
    // gives 0xDE00.
    for (const char *tag : {"phase-inversion", "phantom-power", "highpass", "attenuate", "auto-range"})
        input()->setChildDataFromVariant(QLatin1String(tag), true);
    input()->setChildDataFromVariant(Mute, false);
    Shared::writeInput(input(), ChannelBlock(channel), 10, takeAll());
    EXPECT_EQ(channel.flags, 0xDE00);
}

TEST_F(InputOutputWriters, OutputFlagsAndEqs)
{
    output()->setChildDataFromVariant(Ignoredbypowerlimiter, true);
    output()->setChildDataFromVariant(PhaseInversion, true);
    // This output has no filters, so its first EQ goes into slot 0.
    addEq(output(), 100);
    Channel channel(10);
    Shared::writeOutput(output(), ChannelBlock(channel), 10, takeAll());
    EXPECT_EQ(channel.flags, 0xD000);
    EXPECT_EQ(quint16(channel.biquads[0].frequency), 100);
}

TEST_F(InputOutputWriters, CallbackGetsTheFamilyChildrenButNeverTheNumber)
{
    input()->createChild(Peaklimiter);
    Channel channel(10);
    Shared::writeInput(input(), ChannelBlock(channel), 10, takeAll());
    // The limiter was created last and is also offered last: the callback sees the children in
    // tree order.
    EXPECT_EQ(offered.join(',').toStdString(), "pilot-active,pilot-frequency,pilot-threshold,fir,peaklimiter");

    // Without this the output's tags would be appended to those of the input.
    offered.clear();
    Shared::writeOutput(output(), ChannelBlock(channel), 10, takeAll());
    EXPECT_EQ(offered.join(',').toStdString(), "band-peaklimiter,band-peaklimiter,band-rmslimiter,fir");
}

TEST_F(InputOutputWriters, RefusedChildrenAreLoggedWarningForInputsDebugForOutputs)
{
    Channel channel(10);
    // Has to exist before the writers run in order to catch their messages.
    LogCapture log;
    Shared::writeInput(input(), ChannelBlock(channel), 10, refuseAll());
    Shared::writeOutput(output(), ChannelBlock(channel), 10, refuseAll());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Ignoring item with tag fir (child of input)")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Ignoring item with tag pilot-active (child of input)")));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Ignoring item with tag fir (child of output)")));
    // A refused child of an output is logged at debug level only, so no warning may mention one.
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("(child of output)")));
    // The number is passed over silently: it is neither offered to the callback nor reported as
    // ignored.
    EXPECT_FALSE(log.contains(QStringLiteral("tag nr")));
    // Refusing the children does not keep the channel itself from being marked present.
    EXPECT_EQ(channel.flags & Shared::ChannelFlag::Present, Shared::ChannelFlag::Present);
}

struct OverflowCase
{
    const char *name;
    bool isOutput;
    // Orders of the filters created ahead of the EQs; half of each, rounded up, is lost to the EQs
    // as slots.
    QList<int> filterOrders;
    int nEqs;
    int nSlots;
    const char *failure; // none when everything fits
};

class InputOutputWritersSlots : public InputOutputWriters, public ::testing::WithParamInterface<OverflowCase>
{
};

TEST_P(InputOutputWritersSlots, EqSlotReachingTheCountIsRefused)
{
    const OverflowCase &c = GetParam();
    TreeItem *channelItem = c.isOutput ? output() : input();
    for (const int order : c.filterOrders)
        channelItem->createChild(Filter)->setChildDataFromVariant(Order, QString::number(order));
    for (int i = 0; i < c.nEqs; ++i)
        addEq(channelItem, 100 + i);
    // The writer is told nSlots, while the array behind it is longer by the spare slots, so the
    // refusal has to come from the count.
    Channel channel(c.nSlots);
    const QString failure = ImageBytes::failureOf([&] {
        if (c.isOutput)
            Shared::writeOutput(channelItem, ChannelBlock(channel), c.nSlots, takeAll());
        else
            Shared::writeInput(channelItem, ChannelBlock(channel), c.nSlots, takeAll());
    });
    // The null check is needed because a std::string must not be built from a null pointer.
    EXPECT_EQ(failure.toStdString(), c.failure ? std::string(c.failure) : std::string());
    // Nothing past the channel's own slots.
    for (int slot = c.nSlots; slot < c.nSlots + Channel::SpareSlots; ++slot)
        EXPECT_EQ(quint16(channel.biquads[size_t(slot)].flags), 0) << slot;
}

// Orders 2 and 3 reserve 1 + 2 = 3 slots, so 7 EQs fill 10 exactly and an eighth is refused.
// Orders 16 and 4 reserve 8 + 2 = 10, which leaves nothing for a single EQ. Two filters of order
// 16 reserve 16 slots, yet without an EQ nothing is written and nothing fails.
INSTANTIATE_TEST_SUITE_P(
    Shared, InputOutputWritersSlots,
    ::testing::Values(
        OverflowCase {"InputFillsEverySlot", false, {2, 3}, 7, 10, nullptr},
        OverflowCase {"InputOneEqTooMany", false, {2, 3}, 8, 10, "Input 1 needs more than its 10 biquad slots"},
        OverflowCase {"InputFiltersTakeAllSlots", false, {16, 4}, 1, 10, "Input 1 needs more than its 10 biquad slots"},
        OverflowCase {"InputFiltersAloneWriteNothing", false, {16, 16}, 0, 10, nullptr},
        OverflowCase {"OutputOneEqTooMany", true, {}, 5, 4, "Output 1 needs more than its 4 biquad slots"},
        OverflowCase {"OutputWithoutSlots", true, {}, 1, 0, "Output 1 needs more than its 0 biquad slots"}),
    [](const ::testing::TestParamInfo<OverflowCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace test_inputoutputwriters
