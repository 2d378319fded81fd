/*
 * Puts the shared image mapper through a round trip with a small test family: a preset with three
 * EQs is written as an image, checked at chosen bytes, read back, damaged and renamed.
 * presetWithEqs() builds the preset from the eqs table, and the read-back test compares against
 * that same table. Every damage case starts from a fresh copy of a good image, so no case affects
 * the next. The byte offsets used here fit only the image of this preset.
 */
#include "imagebytes.h"
#include "testimagefamily.h"

#include "preset/qelexception.h"

#include "support/logcapture.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

namespace test_abstractpresetbinaryfilemapper {

namespace {

using ImageBytes::putU32;

using namespace TuvTags;
using TestFamily::Mapper;

// Mappers and presets are given the address of this description, so it is a static built once on
// first use and outlives them.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

// Hides the tag of the same name from the using directive, which is why the tag is written out as
// TuvTags::Eq below.
struct Eq
{
    const char *type;
    double gain;
    double frequency;
    double quality;
    bool active;
};

const Eq eqs[] = {{"Bell", -6.0, 1000.0, 1.41, true},
                  {"Low Shelf 12", 3.5, 80.0, 0.7, false},
                  {"Allpass 6", 0.0, 12000.0, 2.0, true}};

std::unique_ptr<DevicePreset> presetWithEqs()
{
    auto preset = std::make_unique<DevicePreset>(&amplifier());
    preset->setPresetTypeId(6500);
    for (const Eq &e : eqs) {
        TreeItem *eq = preset->inputItem(0)->createChild(TuvTags::Eq);
        eq->setChildDataFromVariant(Eqtype, QString::fromLatin1(e.type));
        eq->setChildDataFromVariant(Gain, e.gain);
        eq->setChildDataFromVariant(Frequency, e.frequency);
        eq->setChildDataFromVariant(Quality, e.quality);
        eq->setChildDataFromVariant(Active, e.active);
    }
    return preset;
}

TEST(AbstractPresetBinaryFileMapper, WritesAnImageOfTheSchemersLayout)
{
    const Mapper mapper(&amplifier());
    const QByteArray image = mapper.presetToBinary(presetWithEqs().get());
    // Header, device, 20 slots, name, two group entries.
    ASSERT_EQ(image.size(), 60 + 12 + 20 * 12 + 24 + 16);
    const char *bytes = image.constData();
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes + 0x1C), 6500u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes + 0x08), Mapper::FileVersion);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 0x32), 0x8000);
    EXPECT_EQ(image.mid(72, 12).toHex(), QByteArray::fromHex("34020000 00d4 e402 d007 0000").toHex());
    // Three EQs fill slots 0 to 2, so slot 3, at byte 108, is the first unused one and must be all
    // zeros.
    EXPECT_EQ(image.mid(72 + 3 * 12, 12), QByteArray(12, '\0'));
}

TEST(AbstractPresetBinaryFileMapper, ReadsBackWhatItWrote)
{
    const Mapper mapper(&amplifier());
    const std::unique_ptr<DevicePreset> preset = mapper.binaryToPreset(mapper.presetToBinary(presetWithEqs().get()));
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->presetTypeId(), 6500);
    EXPECT_EQ(preset->parent(), nullptr);
    EXPECT_EQ(preset->context(), nullptr);
    const QList<TreeItem *> read = preset->inputItem(0)->childrenByXmlTag(TuvTags::Eq);
    ASSERT_EQ(read.size(), 3);
    for (int i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i]->getChildData(Eqtype).toString(), QString::fromLatin1(eqs[i].type));
        // These comparisons allow only floating-point rounding, so a row added to eqs needs values
        // the image can hold exactly.
        EXPECT_DOUBLE_EQ(read[i]->getChildData(Gain).toDouble(), eqs[i].gain);
        EXPECT_DOUBLE_EQ(read[i]->getChildData(Frequency).toDouble(), eqs[i].frequency);
        EXPECT_DOUBLE_EQ(read[i]->getChildData(Quality).toDouble(), eqs[i].quality);
        EXPECT_EQ(read[i]->getChildData(Active).toBool(), eqs[i].active);
    }
}

// One way to spoil an image and the refusal it must lead to. Pointer 348 leaves 4 bytes of the 352
// for a 12-byte device record, and 255 slots would end at 72 + 255 * 12 = 3132. treeError marks
// the failures that come from building the tree, which also log a warning.
struct DamageCase
{
    const char *name;
    std::function<void(QByteArray &)> damage;
    const char *failure;
    bool treeError;
};

// Offsets in the image of presetWithEqs: device record at 60 (slot count at 68), slots from 72, name at 312, group
// entries at 336, end at 352.
const DamageCase damageCases[] = {
    {"shorter than its header", [](QByteArray &b) { b.truncate(40); }, "Image shorter than its header", false},
    {"device pointer past the end", [](QByteArray &b) { putU32(b, 0x18, 348); }, "Pointer out of bounds", false},
    {"base address past the pointers", [](QByteArray &b) { putU32(b, 0x00, 0x100); }, "Pointer out of bounds", false},
    // Three EQs are read before the slots run off the image.
    {"slot count beyond the image", [](QByteArray &b) { b[68] = char(255); }, "Pointer out of bounds", false},
    // 22 EQ slots, two more than an input may have EQs.
    {"more EQs than the tree allows",
     [](QByteArray &b) {
         // 22 slots end at 72 + 22 * 12 = 336, still inside the image, so the bounds checks pass
         // and the limit of the tree is what stops the reading.
         b[68] = 22;
         for (int slot = 0; slot < 22; ++slot)
             b[72 + slot * 12 + 5] = char(0xC4);
     },
     "Failed to build tree.", true},
};

TEST(AbstractPresetBinaryFileMapper, RefusesADamagedImageAndLeavesNoPresetBehind)
{
    const Mapper mapper(&amplifier());
    const QByteArray good = mapper.presetToBinary(presetWithEqs().get());
    ASSERT_EQ(good.size(), 352);
    for (const DamageCase &c : damageCases) {
        SCOPED_TRACE(c.name);
        QByteArray image = good;
        c.damage(image);
        const QByteArray given = image;
        LogCapture log;
        try {
            mapper.binaryToPreset(image);
            ADD_FAILURE() << "read";
        } catch (const TreeImportFailure &failure) {
            EXPECT_EQ(failure.message(), QString::fromLatin1(c.failure));
        }
        // Shows that a preset begun before the failure, with some EQs already in it, is gone
        // again.
        EXPECT_TRUE(mapper.lastCreated.isNull());
        EXPECT_EQ(log.contains(QtWarningMsg, QStringLiteral("Failed to read binary:")), c.treeError);
        EXPECT_EQ(image, given);
    }
}

// Renaming writes the name where the image's own pointer puts it and leaves every other byte, and the given image, as
// they were.
TEST(AbstractPresetBinaryFileMapper, RenamesAnImageInItsNameFieldOnly)
{
    const Mapper mapper(&amplifier());
    const QByteArray image = mapper.presetToBinary(presetWithEqs().get());
    const QByteArray given = image;
    const int nameAt = 60 + 12 + 20 * 12;
    QByteArray expected = image;
    // Padding to the full 24 bytes wipes whatever an older, longer name would leave behind.
    expected.replace(nameAt, 24, QByteArray("Stage left").leftJustified(24, '\0'));
    EXPECT_EQ(mapper.renamedImage(image, QStringLiteral("Stage left")).toHex(), expected.toHex());
    EXPECT_EQ(image, given);

    QByteArray damaged = image;
    putU32(damaged, 0x18, quint32(damaged.size()));
    EXPECT_THROW(mapper.renamedImage(damaged, QStringLiteral("Stage left")), TreeImportFailure);
}

TEST(AbstractPresetBinaryFileMapper, TheTreeErrorIsLoggedWithItsText)
{
    const Mapper mapper(&amplifier());
    QByteArray image = mapper.presetToBinary(presetWithEqs().get());
    // Index 4 is the case with too many EQs; reordering the table would break this test.
    damageCases[4].damage(image);
    LogCapture log;
    EXPECT_THROW(mapper.binaryToPreset(image), TreeImportFailure);
    QString warning;
    for (const LogCapture::Entry &entry : log.entries()) {
        if (entry.type == QtWarningMsg && entry.text.startsWith(QStringLiteral("Failed to read binary:")))
            warning = entry.text;
    }
    // Something must follow the prefix. If no warning was found the text is empty and the check
    // fails as well.
    EXPECT_GT(warning.size(), QStringLiteral("Failed to read binary: ").size()) << qPrintable(warning);
}

} // namespace

} // namespace test_abstractpresetbinaryfilemapper
