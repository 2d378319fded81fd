#include "embeddedpresetdescriptions.h"
#include "testdeviceconfigrepo.h"

#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/routingmatrix.h"
#include "preset/tdevicedata.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

DeviceData deviceOfType(int typeId, int componentsClaimed = 0)
{
    tDeviceData record;
    record.setTypeId(quint16(typeId));
    record.setNComponentsClaimed(quint8(componentsClaimed));
    return DeviceData(record);
}

struct ComponentCase
{
    int typeId;
    int claimed;
    int expected;
};

class DeviceConfigRepoComponents : public testing::TestWithParam<ComponentCase>
{
};

TEST_P(DeviceConfigRepoComponents, ComeFromTheTableOrFromTheDeviceForConfigurableSystems)
{
    const TestDeviceConfigRepo repo;
    const ComponentCase c = GetParam();
    EXPECT_EQ(repo.nComponents(deviceOfType(c.typeId, c.claimed)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceConfigRepo, DeviceConfigRepoComponents,
    testing::Values(ComponentCase {4, 0, 2}, ComponentCase {5, 0, 3}, ComponentCase {8, 0, 4}, ComponentCase {9, 0, 5},
                    ComponentCase {10, 0, 6}, ComponentCase {11, 0, 7}, ComponentCase {12, 0, 8},
                    ComponentCase {13, 7, 9}, ComponentCase {14, 0, 10}, ComponentCase {15, 0, 2},
                    ComponentCase {16, 0, 4}, ComponentCase {17, 0, 8}, ComponentCase {18, 0, 16},
                    ComponentCase {19, 0, 24}, ComponentCase {20, 0, 36},
                    // Unlisted fixed types have one component, whatever they claim.
                    ComponentCase {0, 0, 1}, ComponentCase {6, 3, 1}, ComponentCase {128, 4, 1},
                    ComponentCase {255, 9, 1},
                    // Configurable systems: their own claim, at least the one component every device has.
                    ComponentCase {256, 3, 3}, ComponentCase {300, 5, 5}, ComponentCase {300, 255, 255},
                    ComponentCase {300, 0, 1}));

TEST(DeviceConfigRepo, HasFifteenFixedComponentCounts)
{
    const TestDeviceConfigRepo repo;
    EXPECT_EQ(repo.componentCounts().size(), 15);
}

TEST(DeviceConfigRepo, ConfigurableSystemsBeginAtTypeId256)
{
    EXPECT_FALSE(DeviceConfigRepo::isDeviceTypeConfigurableSystem(0));
    EXPECT_FALSE(DeviceConfigRepo::isDeviceTypeConfigurableSystem(255));
    EXPECT_TRUE(DeviceConfigRepo::isDeviceTypeConfigurableSystem(256));
    EXPECT_TRUE(DeviceConfigRepo::isDeviceTypeConfigurableSystem(65535));
}

TEST(DeviceConfigRepo, IsAnObjectUnderItsOwnClassName)
{
    QObject owner;
    auto *repo = new TestDeviceConfigRepo(&owner);
    EXPECT_EQ(repo->parent(), &owner);
    EXPECT_TRUE(repo->inherits("DeviceConfigRepo"));
    EXPECT_STREQ(DeviceConfigRepo::staticMetaObject.className(), "DeviceConfigRepo");
}

TEST(DeviceConfigRepo, CreatesEmptyPresetsOfTheTypeUnderTheParent)
{
    const TestDeviceConfigRepo repo;
    QObject owner;
    DevicePreset *preset = repo.createEmptyPreset(6503, &owner);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->parent(), &owner);
    EXPECT_EQ(preset->presetTypeId(), 6503);
    EXPECT_EQ(preset->presetDescription(), &EmbeddedPresetDescriptions::amplifier());
    // Every item at its minimum count with its default.
    EXPECT_EQ(preset->nInputs(), 1);
    EXPECT_EQ(preset->nOutputs(), 1);
    EXPECT_EQ(preset->getName(), QStringLiteral("NoName"));
    EXPECT_EQ(preset->routingMatrix()->inputCount(), 1);
    EXPECT_EQ(preset->routingMatrix()->outputCount(), 1);
}

TEST(DeviceConfigRepo, CreatesNoPresetOfATypeItDoesNotServe)
{
    const TestDeviceConfigRepo repo;
    QObject owner;
    EXPECT_EQ(repo.createEmptyPreset(4242, &owner), nullptr);
    EXPECT_TRUE(owner.children().isEmpty());
}

} // namespace
