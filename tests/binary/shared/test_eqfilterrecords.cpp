/*
 * Checks how EQ and filter tree items become the fixed binary records tBiquad and tFilter, and how
 * they are restored from them. Table rows pair item values with the expected bytes in hex: the
 * write tests fill an item from a row and compare the record's bytes, while the read tests decode
 * the same hex into a fresh item and compare the values. Reading therefore never depends on what
 * writing produced. Other cases cover descriptions that lack a child the record has room for, or
 * that have a child the record cannot hold.
 */
#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tfilter.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include "binary/shared/imagebytes.h"
#include "preset/descriptiondocument.h"
#include "support/logcapture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace test_eqfilterrecords {

namespace {

using namespace TuvTags;

const PresetDescription &amplifier()
{
    // Built on the first call and then kept until the program ends, so presets made with its
    // address never outlive it.
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

// The description whose eq has no IsSpecial child and whose filter has no MaxOrder child; the read
// tests use it for records with more fields than the item.
const PresetDescription &userPreset()
{
    static const PresetDescription description(QStringLiteral(":/userconfig"));
    return description;
}

// Its filter has a "ripple" child, for which tFilter has no place, and no MaxOrder.
const PresetDescription &dolk()
{
    static const PresetDescription description(QStringLiteral(":/dolkconfig"));
    return description;
}

using ImageBytes::bytesOf;
using ImageBytes::recordFromHex;

// A fresh preset of the description with one "eq" below input 0 and one "filter" below output 0.
struct Items
{
    explicit Items(const PresetDescription &description)
        : preset(std::make_unique<DevicePreset>(&description))
        , eq(preset->inputItem(0)->createChild(Eq))
        , filter(preset->outputItem(0)->createChild(Filter))
    {
    }

    // Must stay declared before eq and filter: members are initialised in declaration order, and
    // both pointers are obtained through the preset.
    std::unique_ptr<DevicePreset> preset;
    TreeItem *eq;
    TreeItem *filter;
};

struct EqCase
{
    const char *type;
    double gain;
    double frequency;
    double quality;
    bool active;
    bool special;
    // Record bytes, low byte first: quality (4 bytes), flags, gain, frequency (2 each), then two
    // bytes that are 0 in these rows. Quality is stored times 400, gain times 10 plus 800,
    // frequency times 2. Flags hold 0xC000 in all rows, 0x1000 for active, the type from bit 8 and
    // 0x0001 for special: the second row is 0xC000 + 8 * 0x100 + 1 = 0xC801.
    const char *hex;
};

// Bell -6 dB 1000 Hz Q 1.41 gives quality 564, flags 0xD400, gain 740, frequency 2000. The others reach the ends of
// the ranges: -80 dB is stored as 0, Q 1000 needs the full 32 bits.
const EqCase eqCases[] = {
    {"Bell", -6.0, 1000.0, 1.41, true, false, "34020000 00d4 e402 d007 0000"},
    {"High Shelf 12", -80.0, 20.0, 0.1, false, true, "28000000 01c8 0000 2800 0000"},
    {"Allpass 12", 50.0, 24000.0, 1000.0, true, false, "801a0600 00da 1405 80bb 0000"},
    {"Low Pass 6", 0.0, 20.5, 0.7, false, false, "18010000 00c0 2003 2900 0000"},
};

void fillEq(TreeItem *eq, const EqCase &c)
{
    eq->setChildDataFromVariant(Eqtype, QString::fromLatin1(c.type));
    eq->setChildDataFromVariant(Gain, c.gain);
    eq->setChildDataFromVariant(Frequency, c.frequency);
    eq->setChildDataFromVariant(Quality, c.quality);
    eq->setChildDataFromVariant(Active, c.active);
    if (eq->hasChild(IsSpecial))
        eq->setChildDataFromVariant(IsSpecial, c.special);
}

TEST(SharedEqRecord, WritesTheDeviceIntegersOfEveryChild)
{
    for (const EqCase &c : eqCases) {
        SCOPED_TRACE(c.type);
        Items items(amplifier());
        fillEq(items.eq, c);
        // The record has to start zeroed, because writeEQ ORs the type into the flags and leaves
        // the reserved field as it finds it.
        tBiquad record {};
        Shared::writeEQ(items.eq, record);
        EXPECT_EQ(bytesOf(record).toHex(), QByteArray::fromHex(c.hex).toHex());
    }
}

TEST(SharedEqRecord, ReadsBackTheValuesItWrote)
{
    for (const EqCase &c : eqCases) {
        SCOPED_TRACE(c.type);
        Items items(amplifier());
        const tBiquad record = recordFromHex<tBiquad>(c.hex);
        Shared::readEQ(items.eq, record);
        EXPECT_EQ(items.eq->getChildData(Eqtype).toString(), QString::fromLatin1(c.type));
        EXPECT_DOUBLE_EQ(items.eq->getChildData(Gain).toDouble(), c.gain);
        EXPECT_DOUBLE_EQ(items.eq->getChildData(Frequency).toDouble(), c.frequency);
        EXPECT_DOUBLE_EQ(items.eq->getChildData(Quality).toDouble(), c.quality);
        EXPECT_EQ(items.eq->getChildData(Active).toBool(), c.active);
        EXPECT_EQ(items.eq->getChildData(IsSpecial).toBool(), c.special);
    }
}

TEST(SharedEqRecord, ReadsAnEqWhoseDescriptionHasNoSpecialFlag)
{
    Items items(userPreset());
    ASSERT_FALSE(items.eq->description()->hasChild(IsSpecial));
    // This row has the special bit set (0xC801), so the read meets a flag that the item has no
    // child for. It must drop the flag rather than create the child, and still decode the other
    // fields.
    Shared::readEQ(items.eq, recordFromHex<tBiquad>(eqCases[1].hex));
    EXPECT_FALSE(items.eq->hasChild(IsSpecial));
    EXPECT_EQ(items.eq->getChildData(Eqtype).toString(), QStringLiteral("High Shelf 12"));
    EXPECT_DOUBLE_EQ(items.eq->getChildData(Gain).toDouble(), -80.0);
    EXPECT_FALSE(items.eq->getChildData(Active).toBool());
}

TEST(SharedEqRecord, OrsTheTypeIntoAWordThatAlreadyHoldsOne)
{
    Items items(amplifier());
    fillEq(items.eq, eqCases[0]); // Bell, 4
    tBiquad record {};
    // Type 1 is already in the word. Bell is 4, and 4 | 1 = 5, which gives 0xD500 instead of the
    // 0xD400 of a zeroed record.
    record.flags = quint16(1u << tBiquad::TypeShift);
    Shared::writeEQ(items.eq, record);
    EXPECT_EQ(quint16(record.flags), 0xD500);
}

TEST(SharedEqRecord, ClearsFlagsOfFalseValuesAndLeavesTheRestOfTheRecord)
{
    Items items(amplifier());
    fillEq(items.eq, eqCases[1]); // inactive, special
    items.eq->setChildDataFromVariant(IsSpecial, false);
    tBiquad record {};
    // Unlike the type bits, these two are overwritten: both start set, both children are false,
    // and only 0xC000 and type 8 (0x0800) remain.
    record.flags = quint16(tBiquad::ActiveFlag | tBiquad::SpecialFlag);
    record.reserved = 0x1234;
    Shared::writeEQ(items.eq, record);
    EXPECT_EQ(quint16(record.flags), 0xC800);
    EXPECT_EQ(quint16(record.reserved), 0x1234);
}

TEST(SharedEqRecord, OnlyUsedEqSlotsCountAsEqs)
{
    const struct
    {
        // A slot counts only with both 0x8000 and 0x4000 set. 0x9301 has active, type and special
        // bits but lacks 0x4000, so it does not count.
        quint16 flags;
        bool isEq;
    } cases[] = {{0x0000, false}, {0x8000, false}, {0x4000, false}, {0x9301, false}, {0xC000, true}, {0xFFFF, true}};
    for (const auto &c : cases) {
        tBiquad record {};
        record.flags = c.flags;
        EXPECT_EQ(record.isEqSlot(), c.isEq) << std::hex << c.flags;
    }
}

// Uses a description written for the test, whose eq has a "slope" child unknown to tBiquad and no
// Eqtype. Gain 3.5 gives 3.5 * 10 + 800 = 835, and with no type the flags are 0xC000 + 0x1000 =
// 0xD000.
TEST(SharedEqRecord, SkipsChildrenItDoesNotKnowWithAWarning)
{
    using namespace DescriptionDocument;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray body = item("EQ", "eq", "void")
        + item("Gain", "gain", "double",
               "<transform-factor>10</transform-factor><transform-offset>800</transform-offset>")
        + item("Slope", "slope", "int", "<default-value>3</default-value>") + item("Active", "active", "bool")
        + family("configuration", child("eq", 1, 1))
        + family("eq", child("gain", 1, 1) + child("slope", 1, 1) + child("active", 1, 1));
    const PresetDescription description(writeFile(dir, QStringLiteral("eq.xml"), document(body)));
    // Declared after the description it points to, so it is destroyed first.
    DevicePreset preset(&description);
    TreeItem *eq = preset.rootItem()->child(Eq, 0);
    eq->setChildDataFromVariant(Gain, 3.5);
    eq->setChildDataFromVariant(Active, true);

    // Created only now, so messages from loading the description and filling the item cannot
    // satisfy the check below.
    LogCapture log;
    tBiquad record {};
    Shared::writeEQ(eq, record);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Ignoring item of tag slope in EQ.")));
    EXPECT_EQ(quint16(record.gain), 835);
    EXPECT_EQ(quint16(record.flags), 0xD000);
}

struct FilterCase
{
    const char *type;
    const char *characteristic;
    int order;
    int maxOrder;
    double frequency;
    bool active;
    bool special;
    // Frequency times 2 (2 bytes, low byte first), max-order code, a 0 byte, type, characteristic,
    // order minus 1, flags. In these rows max-order 2, 4 and 10 are coded 0, 1 and 4. Flags hold 2
    // in all rows, plus 1 for active and 4 for special, so the inactive special row ends in 06.
    const char *hex;
};

// High Pass, Linkwitz-Riley, order 4, max-order 4, 80 Hz, active gives 0xA0 0x00, 0x01, 0x00, 0x01, 0x03, 0x03, 0x03.
const FilterCase filterCases[] = {
    {"High Pass", "Linkwitz-Riley", 4, 4, 80.0, true, false, "a000 01 00 01 03 03 03"},
    {"Low Pass", "Butterworth", 1, 10, 20000.0, false, true, "409c 04 00 00 02 00 06"},
    {"Low Pass", "Critical", 16, 2, 24000.0, true, true, "80bb 00 00 00 00 0f 07"},
};

void fillFilter(TreeItem *filter, const FilterCase &c)
{
    filter->setChildDataFromVariant(Filtertype, QString::fromLatin1(c.type));
    filter->setChildDataFromVariant(Characteristic, QString::fromLatin1(c.characteristic));
    // Order and MaxOrder are set as text, unlike the frequency, although the read tests compare
    // them as integers.
    filter->setChildDataFromVariant(Order, QString::number(c.order));
    filter->setChildDataFromVariant(Frequency, c.frequency);
    filter->setChildDataFromVariant(Active, c.active);
    // Lets the same rows fill a dolk filter, which has no such child.
    if (filter->hasChild(MaxOrder))
        filter->setChildDataFromVariant(MaxOrder, QString::number(c.maxOrder));
    if (filter->hasChild(IsSpecial))
        filter->setChildDataFromVariant(IsSpecial, c.special);
}

TEST(SharedFilterRecord, WritesTheDeviceIntegersOfEveryChild)
{
    for (const FilterCase &c : filterCases) {
        // Traced by hex because two rows share the type "Low Pass" and would look alike in a
        // failure message.
        SCOPED_TRACE(c.hex);
        Items items(amplifier());
        fillFilter(items.filter, c);
        tFilter record {};
        Shared::writeFilter(items.filter, record);
        EXPECT_EQ(bytesOf(record).toHex(), QByteArray::fromHex(c.hex).toHex());
    }
}

TEST(SharedFilterRecord, ReadsBackTheValuesItWrote)
{
    for (const FilterCase &c : filterCases) {
        SCOPED_TRACE(c.hex);
        Items items(amplifier());
        Shared::readFilter(items.filter, recordFromHex<tFilter>(c.hex));
        EXPECT_EQ(items.filter->getChildData(Filtertype).toString(), QString::fromLatin1(c.type));
        EXPECT_EQ(items.filter->getChildData(Characteristic).toString(), QString::fromLatin1(c.characteristic));
        EXPECT_EQ(items.filter->getChildData(Order).toInt(), c.order);
        EXPECT_EQ(items.filter->getChildData(MaxOrder).toInt(), c.maxOrder);
        EXPECT_DOUBLE_EQ(items.filter->getChildData(Frequency).toDouble(), c.frequency);
        EXPECT_EQ(items.filter->getChildData(Active).toBool(), c.active);
        EXPECT_EQ(items.filter->getChildData(IsSpecial).toBool(), c.special);
    }
}

TEST(SharedFilterRecord, ReadsAFilterWithoutSpecialFlagOrMaximumOrder)
{
    Items items(userPreset());
    ASSERT_FALSE(items.filter->description()->hasChild(MaxOrder));
    // The record carries max-order code 1, which this item has no child for; the fields around it
    // must still land in the right children.
    Shared::readFilter(items.filter, recordFromHex<tFilter>(filterCases[0].hex));
    EXPECT_EQ(items.filter->getChildData(Filtertype).toString(), QStringLiteral("High Pass"));
    EXPECT_EQ(items.filter->getChildData(Order).toInt(), 4);
    EXPECT_DOUBLE_EQ(items.filter->getChildData(Frequency).toDouble(), 80.0);
    EXPECT_TRUE(items.filter->getChildData(Active).toBool());
}

TEST(SharedFilterRecord, SkipsChildrenItDoesNotKnowWithAWarning)
{
    Items items(dolk());
    // Stops the test here if the description loses this child, since the warning expected below
    // would then have no cause.
    ASSERT_TRUE(items.filter->hasChild(QStringLiteral("ripple")));
    fillFilter(items.filter, filterCases[0]);

    LogCapture log;
    tFilter record {};
    Shared::writeFilter(items.filter, record);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Ignoring item of tag ripple in filter.")));
    // No max-order in this description: byte 2 stays 0.
    EXPECT_EQ(bytesOf(record).toHex(), QByteArray::fromHex("a000 00 00 01 03 03 03").toHex());
}

} // namespace

} // namespace test_eqfilterrecords
