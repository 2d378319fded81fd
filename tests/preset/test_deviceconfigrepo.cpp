/*
 * Checks DeviceConfigRepo through a small subclass that describes a single preset type and answers
 * null to the other requests. The component tests pass one-record DeviceData objects to
 * nComponents and compare the count. The preset test needs the subclass's description to get a
 * DevicePreset, and expects an exception for an id without one. The remaining tests pin the type
 * id boundary of configurable systems and the Qt meta-object data.
 */
#include "binary/shared/abstractpresetpreprocessor.h"
#include "binary/shared/presetbinaryfilemapperinterface.h"
#include "preset/deviceconfigrepo.h"
#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/tdevicedata.h"

#include "embeddedpresetdescriptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int AmplifierType = 6500;

class OneTypeRepo : public DeviceConfigRepo
{
public:
    using DeviceConfigRepo::DeviceConfigRepo;

    // Null means "not described"; the test with id 6501 expects that answer to end in a
    // ConfigurationError rather than in a preset.
    const PresetDescription *configByPresetTypeId(PresetTypeId id) const override
    {
        return id == AmplifierType ? &EmbeddedPresetDescriptions::amplifier() : nullptr;
    }
    std::unique_ptr<PresetBinaryFileMapperInterface> buildBinaryMapperForPresetTypeId(PresetTypeId) const override
    {
        return nullptr;
    }
    const AbstractPresetPreprocessor *presetPreprocessor(int) const override { return nullptr; }
};

DeviceData deviceOfType(quint16 typeId, quint8 claimedComponents = 0)
{
    tDeviceData record;
    record.setTypeId(typeId);
    record.setNComponentsClaimed(claimedComponents);
    return DeviceData(record);
}

struct ComponentCase
{
    quint16 typeId;
    quint8 claimed;
    int components;
};

class DeviceConfigRepoComponents : public ::testing::TestWithParam<ComponentCase>
{
};

TEST_P(DeviceConfigRepoComponents, ByTypeIdOrByTheSystemsOwnClaim)
{
    const OneTypeRepo repo;
    EXPECT_EQ(repo.nComponents(deviceOfType(GetParam().typeId, GetParam().claimed)), GetParam().components);
}

// Below type id 256 the claim is ignored: {128, 7, 1} yields 1 despite a claim of 7. From 256 on
// the claim is the result, even when it is zero, as in {300, 0, 0}.
INSTANTIATE_TEST_SUITE_P(DeviceConfigRepo, DeviceConfigRepoComponents,
                         ::testing::Values(ComponentCase {128, 7, 1}, ComponentCase {0, 0, 1}, ComponentCase {4, 9, 2},
                                           ComponentCase {5, 0, 3}, ComponentCase {8, 0, 4}, ComponentCase {9, 0, 5},
                                           ComponentCase {10, 0, 6}, ComponentCase {11, 0, 7}, ComponentCase {12, 0, 8},
                                           ComponentCase {13, 0, 9}, ComponentCase {14, 0, 10},
                                           ComponentCase {15, 0, 2}, ComponentCase {16, 0, 4}, ComponentCase {17, 0, 8},
                                           ComponentCase {18, 0, 16}, ComponentCase {19, 0, 24},
                                           ComponentCase {20, 0, 36}, ComponentCase {21, 5, 1},
                                           ComponentCase {255, 5, 1}, ComponentCase {256, 5, 5},
                                           ComponentCase {300, 3, 3}, ComponentCase {300, 0, 0}));

TEST(DeviceConfigRepo, ConfigurableSystemsStartAtTypeId256)
{
    EXPECT_FALSE(DeviceConfigRepo::isDeviceTypeConfigurableSystem(255));
    EXPECT_TRUE(DeviceConfigRepo::isDeviceTypeConfigurableSystem(256));
    // Guards the signed range: cut to 16 unsigned bits, -1 would become 65535 and count as
    // configurable.
    EXPECT_FALSE(DeviceConfigRepo::isDeviceTypeConfigurableSystem(-1));
}

TEST(DeviceConfigRepo, CreatesEmptyPresetsOfTheTypesItDescribes)
{
    QObject owner;
    const OneTypeRepo repo;
    // The owner deletes the preset when it leaves scope, so the test must not.
    DevicePreset *preset = repo.createEmptyPreset(AmplifierType, &owner);
    EXPECT_EQ(preset->parent(), &owner);
    EXPECT_EQ(preset->presetTypeId(), AmplifierType);
    EXPECT_EQ(preset->presetDescription(), &EmbeddedPresetDescriptions::amplifier());
    EXPECT_EQ(preset->nOutputs(), DevicePreset(&EmbeddedPresetDescriptions::amplifier()).nOutputs());

    try {
        repo.createEmptyPreset(6501);
        FAIL() << "an undescribed type id was accepted";
    } catch (const ConfigurationError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Preset has unsupported type id: 6501"));
    }
}

TEST(DeviceConfigRepo, IsAnObjectOfItsOwnClass)
{
    QObject parent;
    const OneTypeRepo *repo = new OneTypeRepo(&parent);
    EXPECT_EQ(repo->parent(), &parent);
    // OneTypeRepo has no Q_OBJECT, so the name is found through the base class. Without the macro
    // there, className() would give "QObject".
    EXPECT_TRUE(repo->inherits("DeviceConfigRepo"));
    EXPECT_STREQ(DeviceConfigRepo::staticMetaObject.className(), "DeviceConfigRepo");
}

} // namespace
