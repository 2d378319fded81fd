/*
 * Checks that the converter finds the mapper by preset type id, taken from the preset when writing
 * and from the image header when reading. Tests convert presets from namedPreset() and then patch
 * or cut the image to see what is refused and with which message; failureOf() turns the exception
 * into text and gives an empty string when nothing was thrown.
 */
#include "imagebytes.h"

#include "preset/testdeviceconfigrepo.h"
#include "presetlogic/applicationrepository.h"

#include "binary/shared/binaryconverter.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_binaryconverter {

namespace {

using namespace TuvTags;
using ApplicationRepository::repository;
using ImageBytes::failureOf;
using ImageBytes::putU32;

constexpr int PresetTypeIdAt = 0x1C;

std::unique_ptr<DevicePreset> namedPreset(int presetTypeId, const QString &name)
{
    std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(presetTypeId));
    preset->setName(name);
    return preset;
}

TEST(BinaryConverter, TurnsPresetsIntoImagesOfTheirTypeAndBack)
{
    const BinaryConverter converter(&repository());
    for (const int id : {6500, 6503, 6401, 6501}) {
        const auto preset = namedPreset(id, QStringLiteral("Type %1").arg(id));
        const QByteArray image = converter.convertPresetToBinary(preset.get());
        EXPECT_EQ(ImageBytes::u32At(image, PresetTypeIdAt), quint32(id));
        const std::unique_ptr<DevicePreset> back = converter.buildPresetFromBinary(image);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->presetTypeId(), id);
        // Compares pointers: the preset must refer to the repository's own description, not to an
        // equal copy.
        EXPECT_EQ(back->presetDescription(), repository().configByPresetTypeId(id));
        EXPECT_EQ(back->getName(), QStringLiteral("Type %1").arg(id));
        EXPECT_EQ(back->parent(), nullptr);
    }
    TestSupport::drainDeferredDeletes();
}

TEST(BinaryConverter, ChoosesTheMapperByTheTypeInTheImageHeader)
{
    const BinaryConverter converter(&repository());
    QByteArray image = converter.convertPresetToBinary(namedPreset(6500, QStringLiteral("Factory")).get());
    putU32(image, PresetTypeIdAt, 2000);
    EXPECT_EQ(failureOf([&] { converter.buildPresetFromBinary(image); }),
              QStringLiteral("Preset has unsupported type id: 2000"));
    // The image was written for type 6500, yet is read as 6503: the id in the header alone
    // decides.
    putU32(image, PresetTypeIdAt, 6503);
    EXPECT_EQ(converter.buildPresetFromBinary(image)->presetTypeId(), 6503);
    TestSupport::drainDeferredDeletes();
}

TEST(BinaryConverter, RefusesImagesShorterThanTheirHeader)
{
    const BinaryConverter converter(&repository());
    // 59 is one byte short of the 60-byte header. With 0 or 1 bytes not even the type id at 0x1C
    // can be read.
    for (const int size : {0, 1, 59}) {
        const QByteArray image(size, '\0');
        EXPECT_FALSE(failureOf([&] { converter.buildPresetFromBinary(image); }).isEmpty()) << size;
    }
}

TEST(BinaryConverter, PassesOnWhatTheMapperRefuses)
{
    const BinaryConverter converter(&repository());
    QByteArray image = converter.convertPresetToBinary(namedPreset(6501, QStringLiteral("User")).get());
    const QByteArray given = image;
    image[0x37] = 3;
    const QByteArray damaged = image;
    EXPECT_EQ(failureOf([&] { converter.buildPresetFromBinary(image); }),
              QStringLiteral("Unsupported number of limiters in User Preset: 3"));
    // A refusal must leave the caller's bytes as they were.
    EXPECT_EQ(image, damaged);
    // Cutting 30 bytes off the end keeps the header whole, so a mapper is found and it is the
    // mapper that refuses.
    EXPECT_EQ(failureOf([&] { converter.buildPresetFromBinary(given.left(given.size() - 30)); }),
              QStringLiteral("Pointer out of bounds"));
    TestSupport::drainDeferredDeletes();
}

TEST(BinaryConverter, RefusesTypesForWhichTheRepositoryHasNoMapper)
{
    // A repository that hands out nothing rather than refusing.
    const TestDeviceConfigRepo bare;
    const BinaryConverter converter(&bare);
    const auto preset = namedPreset(6500, QStringLiteral("Factory"));
    EXPECT_EQ(failureOf([&] { converter.convertPresetToBinary(preset.get()); }),
              QStringLiteral("Preset has unsupported type id: 6500"));
    // The bare repository cannot produce an image, so the application's repository makes one and
    // the refusal comes from reading.
    const QByteArray image = BinaryConverter(&repository()).convertPresetToBinary(preset.get());
    EXPECT_EQ(failureOf([&] { converter.buildPresetFromBinary(image); }),
              QStringLiteral("Preset has unsupported type id: 6500"));
}

} // namespace

} // namespace test_binaryconverter
