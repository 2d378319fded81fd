/*
 * Checks how a user preset becomes a binary image and is read back. The helpers build presets item
 * by item, attach an amplifier preset as base through a context, and find biquad slots in the
 * image by the layout computed from the same preset. The first tests cover header, round trip,
 * limiters, damaged images, links and filter records. The later ones cover an output's biquad
 * slots: its EQs come first, then sections designed from the user filters for the special filters
 * of the base output. Without a base no sections are written, so it must be attached before
 * writing.
 */
#include "zubtestpresets.h"

#include "presetlogic/applicationrepository.h"

#include "algo/biquadfilter.h"
#include "binary/zubbin/filtersections.h"
#include "binary/zubbin/userpresetbinaryfilemapper.h"
#include "preset/devicevalue.h"
#include "preset/treeitemhelper.h"
#include "presetlogic/userpresetcontext.h"

#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ZubTestPresets;
using ApplicationRepository::repository;
using ZubBin::AddressSchemer;
using ZubBin::UserPresetBinaryFileMapper;

// The device record follows the first 60 bytes of the image. Offsets added to DeviceAt count from
// that record, the others from the start of the image.
constexpr int DeviceAt = 60;
constexpr int StereoLinkByte = DeviceAt + 0x31;
constexpr int LimitersPerOutputByte = 0x37;
// Flag words of slots that belong to filter sections. A section's type is ORed in from bit 8
// upwards, so a type of 2 would give 0x9200; an inactive slot holds exactly 0x8000, without type
// bits.
constexpr quint16 UsedActive = 0x9000;
constexpr quint16 UsedInactive = 0x8000;

const PresetDescription *userDescription()
{
    return repository().configByPresetTypeId(6501);
}

const PresetDescription *amplifierDescription()
{
    return repository().configByPresetTypeId(6500);
}

// Builds a new mapper on each call, so a write and the read after it share no mapper state, only
// the image bytes.
UserPresetBinaryFileMapper mapper()
{
    return UserPresetBinaryFileMapper(userDescription());
}

// Sets child index of the tag, making a child that the item may have but does not have yet.
void put(TreeItem *item, QLatin1String tag, const QVariant &value, int index = 0)
{
    // Creates as many children as it takes to reach the index: index 1 on an item with none makes
    // two, and the first keeps the value it was created with.
    while (item->childCountByXmlTag(tag) <= index)
        item->createChild(tag);
    item->child(tag, index)->setDataFromVariant(value);
}

// Starts without a context, so user filters added to it get no sections until attachBase() is
// called.
std::unique_ptr<DevicePreset> userPreset(int nInputs = 1, int nOutputs = 1)
{
    auto preset = std::make_unique<DevicePreset>(userDescription());
    preset->setPresetTypeId(6501);
    preset->setNChildren(deviceAddress(), Input, nInputs);
    preset->setNOutputs(nOutputs);
    return preset;
}

TreeItem *addUserEq(TreeItem *channel, const char *type, double frequency)
{
    TreeItem *eq = channel->createChild(Eq);
    put(eq, Eqtype, QString::fromLatin1(type));
    put(eq, Frequency, frequency);
    put(eq, Gain, -3.5);
    put(eq, Quality, 2.0);
    put(eq, Active, true);
    return eq;
}

// Sets the characteristic before the order, so a rule that ties the two acts on the order given
// here. The test of a design that cannot be built therefore changes the characteristic afterwards.
TreeItem *addUserFilter(TreeItem *output, const char *type, const char *characteristic, int order, double frequency,
                        bool active)
{
    TreeItem *filter = output->createChild(Filter);
    put(filter, Filtertype, QString::fromLatin1(type));
    put(filter, Characteristic, QString::fromLatin1(characteristic));
    put(filter, Order, order);
    put(filter, Frequency, frequency);
    put(filter, Active, active);
    return filter;
}

// An amplifier preset whose output 0 holds filters with these special flags, each of the given maximum order.
std::unique_ptr<DevicePreset> basePreset(const QList<bool> &special, int maxOrder = 4, int nOutputs = 1)
{
    auto base = std::make_unique<DevicePreset>(amplifierDescription());
    base->setPresetTypeId(6500);
    base->setNOutputs(nOutputs);
    // Type, order and frequency given here do not matter to the sections. What counts is the
    // special flag and the maximum order, which takes one slot for every two orders: 4 takes 2
    // slots, 6 takes 3 and 10 takes 5.
    for (bool isSpecial : special)
        addFilter(base->outputItem(0), "High Pass", "Butterworth", 2, 100.0, false, isSpecial, maxOrder);
    return base;
}

// A user preset with a context that holds the base preset; the context is the preset's parent.
void attachBase(DevicePreset *preset, std::unique_ptr<DevicePreset> base)
{
    // Moving the base in hands its ownership to the context, and setContext() makes it reachable
    // from the preset, where basePresetOf() starts.
    auto *context = new UserPresetContext(preset);
    context->setBasePreset(std::move(base));
    preset->setContext(context);
}

// Where the blocks of a user preset's image lie.
struct Written
{
    // Layout and image are both taken from the preset as it stands now. Later changes to the
    // preset do not show here, so a test that edits it must write again.
    explicit Written(const DevicePreset *preset)
        : layout(mapper().schemerForPreset(preset))
        , image(mapper().presetToBinary(preset))
    {
    }

    // A slot is a record of 12 bytes with the quality at 0, the flags at 4 and the frequency at 8.
    // Slot 3 therefore starts 36 bytes into the output's block and has its flags at byte 40.
    int outputSlot(int o, int slot) const { return int(layout.posOutputBiquadBlock(quint8(o))) + 12 * slot; }
    quint16 slotFlags(int o, int slot) const { return u16At(image, outputSlot(o, slot) + 4); }
    quint16 slotFrequency(int o, int slot) const { return u16At(image, outputSlot(o, slot) + 8); }
    quint32 slotQuality(int o, int slot) const { return u32At(image, outputSlot(o, slot)); }
    QByteArray slot(int o, int slot) const { return image.mid(outputSlot(o, slot), 12); }

    AddressSchemer layout;
    QByteArray image;
};

// The first value that differs between two presets, compared address by address over every item of either.
std::string valueDifference(const DevicePreset *a, const DevicePreset *b)
{
    const auto oneWay = [](const DevicePreset *from, const DevicePreset *to) -> std::string {
        const QList<TreeItem *> items
            = TreeItemHelper::filterSubtree(from->deviceItem(), [](const TreeItem *) { return true; });
        for (const TreeItem *item : items) {
            const TreeItemAddress address = from->addressForItem(item);
            if (!to->hasAddress(address))
                return address.toString().toStdString() + " missing";
            if (to->itemForAddress(address)->data() != item->data())
                return address.toString().toStdString() + ": " + item->data().toString().toStdString() + " against "
                    + to->itemForAddress(address)->data().toString().toStdString();
        }
        return {};
    };
    // One pass walks only the items of its first preset. The second pass, with the roles swapped,
    // finds items that only b has, such as a limiter made up by the reader. An empty result means
    // that neither pass found a difference.
    const std::string there = oneWay(a, b);
    return there.empty() ? oneWay(b, a) : there;
}

// A user preset with every carried value away from its default.
std::unique_ptr<DevicePreset> richUserPreset()
{
    // Many values depend on the channel index, such as input gains of -12.5, -11.5 and -10.5, so a
    // channel read from the wrong record shows up as a difference.
    auto preset = userPreset(3, 2);
    preset->setName(QStringLiteral("Evening set"));
    TreeItem *device = preset->deviceItem();
    put(device->child(Base, 0), PresetIdx, 7);
    preset->setNChildren(deviceAddress(), StereoLink, 2);
    put(device, StereoLink, true, 0);
    put(device, StereoLink, false, 1);
    for (int i = 0; i < 3; ++i) {
        TreeItem *input = preset->inputItem(i);
        put(input, Gain, -12.5 + i);
        put(input, Delay, 40 + i);
        put(input, Mute, i == 2);
        addUserEq(input, "Bell", 250.0 + i);
        addUserEq(input, "High Shelf 12", 9000.0);
    }
    for (int o = 0; o < 2; ++o) {
        TreeItem *output = preset->outputItem(o);
        put(output, PostFirDelay, 12 + o);
        put(output, Gain, -6.0 - o);
        put(output, Mute, o == 1);
        put(output, PhaseInversion, o == 0);
        put(output, Extgain, 30.5);
        put(output, Maxw, 750.0 + o);
        put(output, Impedance, 6.5);
        addUserEq(output, "Low Shelf 6", 120.0 + o);
        addUserEq(output, "Allpass 12", 3000.0);
        addUserEq(output, "Bell", 60.0);
        addUserFilter(output, "High Pass", "Linkwitz-Riley", 4, 80.0 + o, true);
        addUserFilter(output, "Low Pass", "Bessel", 3, 1500.0, false);
        addUserFilter(output, "Low Pass", "Critical", 1, 18000.0, true);
        // The empty value only makes the limiter item exist; its settings are children and are
        // filled in afterwards.
        put(output, Peaklimiter, QVariant());
        TreeItem *peak = output->child(Peaklimiter, 0);
        put(peak, Powerthreshold, 640.0 + o);
        put(peak, Active, true);
        put(output, Rmslimiter, QVariant());
        TreeItem *rms = output->child(Rmslimiter, 0);
        put(rms, Timeconstant, 4 + o);
        put(rms, ReleaseRate, 6.25);
        put(rms, Powerthreshold, 320.0);
        put(rms, Active, o == 0);
    }
    return preset;
}

TEST(UserPresetBinaryFileMapper, WritesHeaderAndLayoutOfAUserImage)
{
    const auto preset = richUserPreset();
    const Written written(preset.get());
    const QByteArray &image = written.image;
    EXPECT_EQ(u32At(image, 0x08), 0u);
    EXPECT_EQ(u32At(image, 0x1C), 6501u);
    EXPECT_EQ(quint8(image.at(0x2F)), 7);
    EXPECT_TRUE(u16At(image, 0x32) & 0x8000);
    EXPECT_EQ(quint8(image.at(0x34)), 20);
    EXPECT_EQ(quint8(image.at(0x35)), 32);
    EXPECT_EQ(quint8(image.at(LimitersPerOutputByte)), 2);
    EXPECT_EQ(quint8(image.at(0x38)), 3);
    EXPECT_EQ(quint8(image.at(0x39)), 2);
    EXPECT_EQ(quint8(image.at(0x3B)), 0);
    // No coefficient words: the image ends where they would begin.
    EXPECT_EQ(quint32(image.size()), written.layout.posOutputFirBlock(0));
    EXPECT_EQ(u16At(image, DeviceAt + 0x2C), 0);
    EXPECT_EQ(image.mid(int(written.layout.posNameBlock()), 12), QByteArray("Evening set\0", 12));
}

// Compares items as well as bytes: the items show a value lost on the way, and the second image
// shows any byte that the items read back do not reproduce. The preset read back has no context,
// so a base must be attached again before it can yield sections.
TEST(UserPresetBinaryFileMapper, ReadsBackEveryCarriedValueAndWritesTheSameImage)
{
    const auto preset = richUserPreset();
    const QByteArray image = mapper().presetToBinary(preset.get());
    const std::unique_ptr<DevicePreset> back = mapper().binaryToPreset(image);
    EXPECT_EQ(back->presetTypeId(), 6501);
    EXPECT_EQ(back->presetDescription(), userDescription());
    EXPECT_EQ(back->context(), nullptr);
    EXPECT_EQ(valueDifference(preset.get(), back.get()), "");
    EXPECT_EQ(mapper().presetToBinary(back.get()), image);
    TestSupport::drainDeferredDeletes();
}

TEST(UserPresetBinaryFileMapper, ReadsOutputsWithoutLimitersFromAnImageWithoutThem)
{
    QByteArray image = mapper().presetToBinary(richUserPreset().get());
    // Only the count changes; the limiter records of the rich preset are still in the image. The
    // reader has to go by the count, yet still read Extgain, which belongs to the output itself.
    image[LimitersPerOutputByte] = 0;
    const std::unique_ptr<DevicePreset> back = mapper().binaryToPreset(image);
    for (int o = 0; o < back->nOutputs(); ++o) {
        EXPECT_FALSE(back->outputItem(o)->hasChild(Peaklimiter));
        EXPECT_FALSE(back->outputItem(o)->hasChild(Rmslimiter));
        EXPECT_TRUE(back->outputItem(o)->hasChild(Extgain));
    }
    TestSupport::drainDeferredDeletes();
}

// An output without a limiter leaves its limiter records zero; read as a limiter, its threshold of 0 W would be a
// value no limiter may have, and the preset could not be written again.
TEST(UserPresetBinaryFileMapper, ReadsZeroLimiterRecordsAsNoLimiterAndWritesTheSameImage)
{
    auto preset = richUserPreset();
    // Output 0 keeps its limiters. The one count byte serves both outputs, so the reader must
    // decide for each output by its records.
    preset->outputItem(1)->removeAllChildrenWithTag(Peaklimiter);
    preset->outputItem(1)->removeAllChildrenWithTag(Rmslimiter);
    TestSupport::drainDeferredDeletes();
    const QByteArray image = mapper().presetToBinary(preset.get());
    const std::unique_ptr<DevicePreset> back = mapper().binaryToPreset(image);
    EXPECT_TRUE(back->outputItem(0)->hasChild(Peaklimiter));
    EXPECT_TRUE(back->outputItem(0)->hasChild(Rmslimiter));
    EXPECT_FALSE(back->outputItem(1)->hasChild(Peaklimiter));
    EXPECT_FALSE(back->outputItem(1)->hasChild(Rmslimiter));
    EXPECT_EQ(DeviceValue::illegalValuesText(back.get()), QString());
    EXPECT_EQ(mapper().presetToBinary(back.get()), image);
    TestSupport::drainDeferredDeletes();
}

// The counts 0 and 2 can be read. The value 255 is stored through char, which may be signed, and
// the message must still say 255 and not -1.
TEST(UserPresetBinaryFileMapper, RefusesImagesWithOtherLimiterCounts)
{
    for (const int count : {1, 3, 4, 255}) {
        QByteArray image = mapper().presetToBinary(userPreset().get());
        image[LimitersPerOutputByte] = char(count);
        EXPECT_EQ(failureOf([&] { mapper().binaryToPreset(image); }),
                  QStringLiteral("Unsupported number of limiters in User Preset: %1").arg(count));
    }
    TestSupport::drainDeferredDeletes();
}

// The cuts fall at 0 bytes, one byte short of the 60 before the device record, exactly at that
// record, further in, at half the image and one byte before its end. The test asks only that each
// read fails with some text.
TEST(UserPresetBinaryFileMapper, RefusesDamagedImagesWithoutReadingPastTheirEnd)
{
    const QByteArray image = mapper().presetToBinary(richUserPreset().get());
    for (const int size : {0, 59, 60, 120, image.size() / 2, image.size() - 1}) {
        const QByteArray cut = image.left(size);
        EXPECT_FALSE(failureOf([&] { mapper().binaryToPreset(cut); }).isEmpty()) << size;
    }
    TestSupport::drainDeferredDeletes();
}

// Link l is bit l of one byte, so {true, false, true} gives 1 + 4 = 0x05. In each case there is
// one link fewer than there are inputs.
struct LinkCase
{
    int nInputs;
    QList<bool> links;
    quint8 byte;
};

class UserPresetBinaryFileMapperLinks : public testing::TestWithParam<LinkCase>
{
};

TEST_P(UserPresetBinaryFileMapperLinks, MapLinksToTheBitsOfTheirIndex)
{
    const LinkCase c = GetParam();
    auto preset = userPreset(c.nInputs);
    preset->setNChildren(deviceAddress(), StereoLink, c.links.size());
    for (int l = 0; l < c.links.size(); ++l)
        put(preset->deviceItem(), StereoLink, c.links.at(l), l);

    const QByteArray image = mapper().presetToBinary(preset.get());
    EXPECT_EQ(quint8(image.at(StereoLinkByte)), c.byte);

    // The byte alone cannot tell how many links there are, since 0x00 fits none as well as several
    // that are off. Comparing the whole list checks the count along with the values.
    const std::unique_ptr<DevicePreset> back = mapper().binaryToPreset(image);
    EXPECT_EQ(back->nInputs(), c.nInputs);
    EXPECT_EQ(readBoolValues(back.get(), TreeItemBatchAddress {Device, StereoLink, TreeItemBatchAddress::Wildcard {}}),
              c.links.toVector());
    TestSupport::drainDeferredDeletes();
}

INSTANTIATE_TEST_SUITE_P(UserPresetBinaryFileMapper, UserPresetBinaryFileMapperLinks,
                         testing::Values(LinkCase {1, {}, 0x00}, LinkCase {2, {true}, 0x01},
                                         LinkCase {3, {false, true}, 0x02}, LinkCase {4, {true, false, true}, 0x05},
                                         LinkCase {4, {true, true, true}, 0x07}));

TEST(UserPresetBinaryFileMapper, LeavesOutFilterRecordsNotMarkedPresent)
{
    auto preset = userPreset();
    addUserFilter(preset->outputItem(0), "High Pass", "Butterworth", 2, 50.0, true);
    addUserFilter(preset->outputItem(0), "Low Pass", "Butterworth", 2, 500.0, true);
    addUserFilter(preset->outputItem(0), "Low Pass", "Butterworth", 2, 5000.0, true);
    const Written written(preset.get());
    QByteArray image = written.image;
    // Filter records are 8 bytes long, and bit 0x02 of the last byte marks a record as present.
    // Clearing that bit alone leaves the frequency and the other values of the second record in
    // place.
    const int secondRecord = int(written.layout.posOutputFilterBlock(0)) + 8;
    image[secondRecord + 7] = char(image.at(secondRecord + 7) & ~0x02);

    const std::unique_ptr<DevicePreset> back = mapper().binaryToPreset(image);
    const QList<TreeItem *> filters = back->outputItem(0)->childrenByXmlTag(Filter);
    // The reader passes over the unmarked record and goes on to the third; it does not stop at the
    // first gap.
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters.at(0)->getChildData(Frequency).toDouble(), 50.0);
    EXPECT_EQ(filters.at(1)->getChildData(Frequency).toDouble(), 5000.0);
    TestSupport::drainDeferredDeletes();
}

// The slots that the design of a user filter fills: used, active, its type, frequency and quality.
void expectSections(const Written &written, int firstSlot, const TreeItem *userFilter, int nSlots)
{
    // The expected values come from designFilter() itself, so this checks where sections go and
    // how they are encoded, not the design. It looks at output 0 only, and nSlots must not exceed
    // the number of sections in the design.
    const std::unique_ptr<QelAlgo::IirFilter> design = ZubBin::designFilter(userFilter);
    const TreeItemDescription *frequency = userDescription()->itemDescriptionByXmlTag(Frequency);
    const TreeItemDescription *quality = userDescription()->itemDescriptionByXmlTag(Quality);
    for (int i = 0; i < nSlots; ++i) {
        const QelAlgo::BiquadFilter &section = *design->sections().at(size_t(i));
        const int slot = firstSlot + i;
        EXPECT_EQ(written.slotFlags(0, slot), quint16(UsedActive | (section.type() << 8))) << slot;
        EXPECT_EQ(written.slotFrequency(0, slot), quint16(frequency->binaryValueFromVariant(section.frequency())));
        EXPECT_EQ(written.slotQuality(0, slot), quint32(quality->binaryValueFromVariant(section.quality())));
    }
}

// The EQs take slots 0 to 2. The first base filter is not special and is passed over, so the first
// user filter goes with the second base filter in slots 3 and 4, and the second with the third in
// slots 5 and 6. Orders 4 and 3 both need two sections, which fills the two slots of a maximum
// order of 4.
TEST(UserPresetBinaryFileMapper, DesignsEachSpecialBaseFilterFromTheUserFilterOfTheSameRank)
{
    auto preset = userPreset();
    TreeItem *output = preset->outputItem(0);
    for (double f : {100.0, 200.0, 300.0})
        addUserEq(output, "Bell", f);
    const TreeItem *first = addUserFilter(output, "High Pass", "Linkwitz-Riley", 4, 120.0, true);
    const TreeItem *second = addUserFilter(output, "Low Pass", "Butterworth", 3, 4000.0, true);
    // Non-special base filters take no user filter and no slot.
    attachBase(preset.get(), basePreset({false, true, true}, 4));

    const Written written(preset.get());
    expectSections(written, 3, first, 2);
    expectSections(written, 5, second, 2);
    EXPECT_EQ(written.slot(0, 7), QByteArray(12, '\0'));

    // Only the EQs read back: the sections lack the EQ bit.
    const std::unique_ptr<DevicePreset> back = mapper().binaryToPreset(written.image);
    EXPECT_EQ(back->outputItem(0)->childCountByXmlTag(Eq), 3);
    // The filters come back from their own filter records, not from the sections.
    EXPECT_EQ(back->outputItem(0)->childCountByXmlTag(Filter), 2);
    TestSupport::drainDeferredDeletes();
}

// The base filter takes its two slots even though the user filter is inactive. Both hold only the
// used flag, with no type and a frequency of 0.
TEST(UserPresetBinaryFileMapper, MarksTheSlotsOfAnInactiveUserFilterUsedAndInactive)
{
    auto preset = userPreset();
    addUserFilter(preset->outputItem(0), "High Pass", "Butterworth", 2, 120.0, false);
    attachBase(preset.get(), basePreset({true}, 4));
    const Written written(preset.get());
    EXPECT_EQ(written.slotFlags(0, 0), UsedInactive);
    EXPECT_EQ(written.slotFlags(0, 1), UsedInactive);
    EXPECT_EQ(written.slotFrequency(0, 0), 0);
    EXPECT_EQ(written.slot(0, 2), QByteArray(12, '\0'));
}

// Order 6 needs three sections, but a maximum order of 4 has room for two. The third is dropped,
// and slot 2 stays zero.
TEST(UserPresetBinaryFileMapper, FillsNoMoreSectionsThanTheBaseFilterHasRoomFor)
{
    auto preset = userPreset();
    const TreeItem *filter = addUserFilter(preset->outputItem(0), "Low Pass", "Butterworth", 6, 900.0, true);
    attachBase(preset.get(), basePreset({true}, 4));
    const Written written(preset.get());
    expectSections(written, 0, filter, 2);
    EXPECT_EQ(written.slot(0, 2), QByteArray(12, '\0'));
}

// Order 2 needs one section, while a maximum order of 6 takes three slots. The other two are
// marked used and not left zero, so the number of used slots follows from the base filter alone.
TEST(UserPresetBinaryFileMapper, WritesFewerSectionsThanSlotsAsInactiveRemainder)
{
    auto preset = userPreset();
    const TreeItem *filter = addUserFilter(preset->outputItem(0), "High Pass", "Butterworth", 2, 60.0, true);
    attachBase(preset.get(), basePreset({true}, 6));
    const Written written(preset.get());
    expectSections(written, 0, filter, 1);
    EXPECT_EQ(written.slotFlags(0, 1), UsedInactive);
    EXPECT_EQ(written.slotFlags(0, 2), UsedInactive);
}

TEST(UserPresetBinaryFileMapper, ABaseFilterWithoutMaximumOrderTakesNoSlot)
{
    auto preset = userPreset();
    const TreeItem *userFilter = addUserFilter(preset->outputItem(0), "High Pass", "Butterworth", 2, 60.0, true);
    // DOLK filters have no maximum order.
    DevicePreset base(repository().configByPresetTypeId(6401));
    TreeItem *baseFilter = base.outputItem(0)->createChild(Filter);
    baseFilter->child(IsSpecial, 0)->setDataFromVariant(true);
    // Calls writeFilterBiquads() directly on a fresh image. The result of 0 means that no slot was
    // taken, and the unchanged bytes show that nothing was written.
    ZubBin::BinaryFile file(mapper().schemerForPreset(preset.get()));
    const ZubBin::OutputBlock block = file.deviceBlock().output(0);
    const QByteArray before = file.data();
    EXPECT_EQ(mapper().writeFilterBiquads(userFilter, baseFilter, block, 0), 0);
    EXPECT_EQ(file.data(), before);
}

// One EQ and three base filters of two slots each use 1 + 3 * 2 = 7 slots. The only user filter
// fills slots 1 and 2, the base filters without a partner mark 3 to 6, and slot 7 is the first
// that stays zero.
TEST(UserPresetBinaryFileMapper, TreatsSpecialBaseFiltersBeyondTheUserFiltersAsInactive)
{
    auto preset = userPreset();
    addUserEq(preset->outputItem(0), "Bell", 100.0);
    const TreeItem *only = addUserFilter(preset->outputItem(0), "High Pass", "Butterworth", 4, 70.0, true);
    attachBase(preset.get(), basePreset({true, true, true}, 4));
    const Written written(preset.get());
    expectSections(written, 1, only, 2);
    for (int slot = 3; slot < 7; ++slot)
        EXPECT_EQ(written.slotFlags(0, slot), UsedInactive) << slot;
    EXPECT_EQ(written.slot(0, 7), QByteArray(12, '\0'));
}

// Output 0 has a user filter too, but base output 0 has no filters, so nothing may be written
// there. A mapper that mixed up the outputs would fill its slot 0.
TEST(UserPresetBinaryFileMapper, PairsOutputsWithTheBaseOutputOfTheSameIndex)
{
    auto preset = userPreset(1, 2);
    const TreeItem *onSecond = addUserFilter(preset->outputItem(1), "Low Pass", "Linkwitz-Riley", 2, 3000.0, true);
    addUserFilter(preset->outputItem(0), "Low Pass", "Linkwitz-Riley", 2, 300.0, true);
    auto base = std::make_unique<DevicePreset>(amplifierDescription());
    base->setNOutputs(2);
    addFilter(base->outputItem(1), "Low Pass", "Butterworth", 2, 100.0, false, true, 2);
    attachBase(preset.get(), std::move(base));

    const Written written(preset.get());
    EXPECT_EQ(written.slot(0, 0), QByteArray(12, '\0'));
    const std::unique_ptr<QelAlgo::IirFilter> design = ZubBin::designFilter(onSecond);
    EXPECT_EQ(written.slotFlags(1, 0), quint16(UsedActive | (design->sections().at(0)->type() << 8)));
}

// The EQ still takes slot 0, but the user filter leaves slot 1 zero, because slots for sections
// come from the special filters of a base.
TEST(UserPresetBinaryFileMapper, WritesNoSectionsWithoutABasePreset)
{
    const auto withoutContext = userPreset();
    addUserEq(withoutContext->outputItem(0), "Bell", 100.0);
    addUserFilter(withoutContext->outputItem(0), "High Pass", "Butterworth", 2, 60.0, true);
    const Written bare(withoutContext.get());
    EXPECT_TRUE(bare.slotFlags(0, 0) & 0xC000);
    EXPECT_EQ(bare.slot(0, 1), QByteArray(12, '\0'));

    // A context that has no base preset yet gives none either.
    auto *context = new UserPresetContext(withoutContext.get());
    withoutContext->setContext(context);
    EXPECT_EQ(UserPresetBinaryFileMapper::basePresetOf(withoutContext.get()), nullptr);
    EXPECT_EQ(mapper().presetToBinary(withoutContext.get()), bare.image);
}

TEST(UserPresetBinaryFileMapper, RefusesOutputsWhoseEqsAndSectionsOverflowTheirSlots)
{
    // 17 EQs and three special filters of maximum order 10 fill the 32 slots exactly; one EQ more does not fit.
    auto preset = userPreset(1, 2);
    TreeItem *output = preset->outputItem(0);
    for (int i = 0; i < 17; ++i)
        addUserEq(output, "Bell", 100.0 + i);
    attachBase(preset.get(), basePreset({true, true, true}, 10));
    const Written full(preset.get());
    EXPECT_EQ(full.slotFlags(0, 31), UsedInactive);
    // Output 1's slots follow at once and stay untouched.
    EXPECT_EQ(full.slot(1, 0), QByteArray(12, '\0'));

    // No user filter is present, so the section slots are counted from the base filters alone: 17
    // + 3 * 5 = 32 fits, and 18 + 15 = 33 does not.
    addUserEq(output, "Bell", 50.0);
    EXPECT_EQ(failureOf([&] { mapper().presetToBinary(preset.get()); }),
              QStringLiteral("Too many biquads for /device[0]/output[0]: 33, the image holds 32"));
}

// The design error must reach the caller; the slots are not quietly marked inactive. The filter
// starts as a Butterworth, for which order 3 is valid, and only then gets the other
// characteristic, which leaves the order at 3.
TEST(UserPresetBinaryFileMapper, PassesOnAUserFilterDesignThatCannotBeBuilt)
{
    auto preset = userPreset();
    // An odd Linkwitz-Riley order has no design; the description's own rule would have made it even.
    TreeItem *filter = addUserFilter(preset->outputItem(0), "High Pass", "Butterworth", 3, 60.0, true);
    filter->child(Characteristic, 0)->setDataFromVariant(QStringLiteral("Linkwitz-Riley"));
    attachBase(preset.get(), basePreset({true}, 4));
    EXPECT_TRUE(failureOf([&] { mapper().presetToBinary(preset.get()); }).startsWith("Cannot design filter"));
}

} // namespace
