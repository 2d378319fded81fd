/*
 * Takes sample presets through a conversion and back and compares the result with what went in.
 * presetOfType supplies the samples by type id for the preset XML tests and for the binary image
 * tests. After XML the whole trees are compared; after an image the checks are on a few figures
 * and on a second image made from the preset read back. Two of the types must be refused an image,
 * and a user preset must have its base preset's filters worked into its image.
 */
#include "defaultpresets.h"

#include "preset/presetcomparison.h"

#include "binary/shared/binaryconverter.h"
#include "preset/presetxmlwriter.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"

#include "support/eventloop.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

namespace test_presetroundtrips {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ApplicationRepository::repository;
using DefaultPresets::read;
using DefaultPresets::resource;
using PresetComparison::treeDifference;

// A preset of each type the repository serves, with values away from the defaults where the type has them.
std::unique_ptr<DevicePreset> presetOfType(int presetTypeId)
{
    switch (presetTypeId) {
    case 6500:
        return read(resource("default-zub-3way.xml"));
    case 6503: {
        std::unique_ptr<DevicePreset> preset = read(resource("default-zub-4way.xml"));
        // The four-way document is given type id 6503 after reading, whatever id it was read with.
        preset->setPresetTypeId(6503);
        return preset;
    }
    case 2000:
        return read(resource("default-vk5.xml"));
    case 6401:
        return read(resource("default-dolk.xml"));
    case 6501: {
        std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6501));
        preset->setName(QStringLiteral("Late night"));
        preset->setNChildren(deviceAddress(), Input, 2);
        preset->setNChildren(deviceAddress(), StereoLink, 1);
        preset->writeValue(TreeItemAddress {Device, StereoLink, 0}, true);
        // Index 1 is the second of the two inputs created above, so values that land on the wrong
        // input show up in the comparison.
        preset->writeValue(TreeItemAddress {Device, Input, 1, Gain}, -9.5);
        preset->writeValue(TreeItemAddress {Device, Base, PresetIdx}, 3);
        preset->setNOutputs(3);
        // Only the last of the three outputs is given these children; outputs 0 and 1 stay as
        // setNOutputs made them. The pointer belongs to the preset's tree.
        TreeItem *output = preset->outputItem(2);
        TreeItem *eq = output->createChild(Eq);
        eq->child(Eqtype, 0)->setDataFromVariant(QStringLiteral("High Shelf 6"));
        eq->child(Frequency, 0)->setDataFromVariant(6000.0);
        output->createChild(Filter)->child(Active, 0)->setDataFromVariant(true);
        output->createChild(Peaklimiter)->child(Powerthreshold, 0)->setDataFromVariant(250.0);
        output->createChild(Rmslimiter)->child(Timeconstant, 0)->setDataFromVariant(3);
        output->createChild(Extgain)->setDataFromVariant(20.0);
        output->createChild(Maxw)->setDataFromVariant(400.0);
        output->createChild(Impedance)->setDataFromVariant(8.0);
        return preset;
    }
    case 6502: {
        std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6502));
        preset->setName(QStringLiteral("Matrix"));
        return preset;
    }
    }
    // An id without a case gives null; the parameterized tests assert against that before they use
    // the preset.
    return nullptr;
}

class PresetRoundTrips : public testing::TestWithParam<int>
{
protected:
    // Runs when the locals of the test body are already gone, so deletions they deferred are
    // carried out before the next case starts.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }
};

TEST_P(PresetRoundTrips, ThroughPresetXml)
{
    const std::unique_ptr<DevicePreset> preset = presetOfType(GetParam());
    ASSERT_NE(preset, nullptr);
    QByteArray document = PresetXmlWriter::presetToXml(preset.get());
    // QBuffer works on the byte array it is pointed at and takes no copy, so document has to
    // outlive it. It goes to the reader unopened.
    QBuffer buffer(&document);
    const std::unique_ptr<DevicePreset> back(PresetXmlReader::buildPreset(&buffer, &repository()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->presetTypeId(), GetParam());
    EXPECT_EQ(back->presetDescription(), preset->presetDescription());
    EXPECT_EQ(treeDifference(preset->rootItem(), back->rootItem()), "");
}

// 2000 and 6502 are in this list but not in the image suite below: they can be written as XML but
// have no image.
INSTANTIATE_TEST_SUITE_P(EveryPresetType, PresetRoundTrips, testing::Values(6500, 6503, 2000, 6401, 6501, 6502));

// An amplifier image with the device's crossover type bits cleared: reading cannot tell how the filters came about
// and sets "Custom", which the next image carries.
QByteArray withoutCrossoverType(QByteArray image)
{
    // Bits 1 to 4 of the little-endian flags word, all in its first byte.
    constexpr int DeviceFlags = 60 + 0x2E;
    // 0x1E is binary 00011110, so a byte of 0xFF becomes 0xE1 and bits 0 and 5 to 7 still take
    // part in the comparison. The index is 60 + 46 = 106, so the image must have at least 107
    // bytes. The parameter is a copy; the caller's image stays as it was.
    image[DeviceFlags] = char(image.at(DeviceFlags) & ~0x1E);
    return image;
}

// Only the TEST_P uses this fixture. The plain TESTs with the same suite name derive from
// testing::Test and do not run this TearDown.
class ImageRoundTrips : public testing::TestWithParam<int>
{
protected:
    void TearDown() override { TestSupport::drainDeferredDeletes(); }
};

TEST_P(ImageRoundTrips, GiveBackEverythingTheImageCarries)
{
    const BinaryConverter &converter = *repository().binaryConverter();
    const std::unique_ptr<DevicePreset> preset = presetOfType(GetParam());
    ASSERT_NE(preset, nullptr);
    const QByteArray image = converter.convertPresetToBinary(preset.get());
    const std::unique_ptr<DevicePreset> back = converter.buildPresetFromBinary(image);
    EXPECT_EQ(back->presetTypeId(), GetParam());
    EXPECT_EQ(back->presetDescription(), preset->presetDescription());
    EXPECT_EQ(back->getName(), preset->getName());
    EXPECT_EQ(back->nInputs(), preset->nInputs());
    EXPECT_EQ(back->nOutputs(), preset->nOutputs());
    // The preset read back is converted once more, and both images lose the crossover type bits,
    // so a difference in any other bit fails the test.
    EXPECT_EQ(withoutCrossoverType(converter.convertPresetToBinary(back.get())), withoutCrossoverType(image));
}

INSTANTIATE_TEST_SUITE_P(EveryImageType, ImageRoundTrips, testing::Values(6500, 6503, 6401, 6501));

TEST(ImageRoundTrips, AmplifierDefaultsOfEveryWidthKeepTheirCrossoverSettings)
{
    const BinaryConverter &converter = *repository().binaryConverter();
    for (int n = 1; n <= 4; ++n) {
        const std::unique_ptr<DevicePreset> preset = read(resource(QStringLiteral("default-zub-%1way.xml").arg(n)));
        ASSERT_NE(preset, nullptr);
        const std::unique_ptr<DevicePreset> back
            = converter.buildPresetFromBinary(converter.convertPresetToBinary(preset.get()));
        for (int o = 0; o < n; ++o) {
            const TreeItem *crossover = preset->outputItem(o)->child(CrossoverFir, 0);
            const TreeItem *again = back->outputItem(o)->child(CrossoverFir, 0);
            // Three tags in two bands make six comparisons for each output. A failure prints n and
            // o side by side: "31" is output 1 of the three-way preset.
            for (const QLatin1String tag : {Characteristic, Order, Frequency}) {
                for (int band = 0; band < 2; ++band)
                    EXPECT_EQ(again->child(tag, band)->data(), crossover->child(tag, band)->data()) << n << o;
            }
            EXPECT_EQ(back->outputItem(o)->getChildData(Maxv), preset->outputItem(o)->getChildData(Maxv));
            // The counts expected of the preset read back, two filters here and ten EQs on the
            // input, are fixed numbers and not taken from the document.
            EXPECT_EQ(back->outputItem(o)->childCountByXmlTag(Filter), 2);
        }
        EXPECT_EQ(back->inputItem(0)->childCountByXmlTag(Eq), 10);
        // Called in each turn because a plain TEST has no TearDown to do it. The presets of this
        // turn are still alive here; what they defer on destruction waits for a later call.
        TestSupport::drainDeferredDeletes();
    }
}

TEST(ImageRoundTrips, TypesWithoutImagesAreRefused)
{
    const BinaryConverter &converter = *repository().binaryConverter();
    for (const int id : {2000, 6502}) {
        const std::unique_ptr<DevicePreset> preset = presetOfType(id);
        try {
            converter.convertPresetToBinary(preset.get());
            // Reached only if the conversion returned without throwing. An exception of another
            // type is not caught here and fails the test through gtest.
            ADD_FAILURE() << id;
        } catch (const TreeImportFailure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Preset has unsupported type id: %1").arg(id));
        }
    }
}

TEST(ImageRoundTrips, AUserPresetOnTheDspModuleDefaultCarriesTheDesignedSections)
{
    // The base preset comes from the user preset's context; its special filters become sections after the EQs.
    const BinaryConverter &converter = *repository().binaryConverter();
    std::unique_ptr<DevicePreset> user = presetOfType(6501);
    std::unique_ptr<DevicePreset> base = read(resource("default-zub-3way.xml"));
    // Gives the base a special filter, so that the base has something to contribute to the image.
    base->outputItem(2)->child(Filter, 0)->child(IsSpecial, 0)->setDataFromVariant(true);
    auto *context = new UserPresetContext(user.get());
    context->setBasePreset(std::move(base));
    user->setContext(context);

    const QByteArray withBase = converter.convertPresetToBinary(user.get());
    // The same preset is converted again without its context, so the two images can differ only
    // through what the context supplied.
    user->setContext(nullptr);
    const QByteArray withoutBase = converter.convertPresetToBinary(user.get());
    // Equal size with different bytes shows that the sections fill room the image has in either
    // case, instead of lengthening it.
    EXPECT_EQ(withBase.size(), withoutBase.size());
    EXPECT_NE(withBase, withoutBase);
    // Both read back alike: sections are not EQs.
    const std::unique_ptr<DevicePreset> a = converter.buildPresetFromBinary(withBase);
    const std::unique_ptr<DevicePreset> b = converter.buildPresetFromBinary(withoutBase);
    EXPECT_EQ(treeDifference(a->rootItem(), b->rootItem()), "");
}

} // namespace

} // namespace test_presetroundtrips
