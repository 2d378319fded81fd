/*
 * Checks what the device configuration repository serves for an id (description, mapper,
 * preprocessor, preset type, device name) and how it answers ids it does not know. Preset type ids
 * such as 6500 and device type ids such as 128 are separate number spaces, and the device tests
 * map the second to the first. Descriptions are compared by pointer, so the tests check that the
 * same object is served, not merely equal content. The shared repository() is used except where
 * ownership or a failed load is examined; those two tests construct a repository of their own from
 * resource paths.
 */
#include "applicationrepository.h"

#include "binary/shared/binaryconverter.h"
#include "binary/shared/trivialpresetpreprocessor.h"
#include "binary/zubbin/presetbinaryfilemapper.h"
#include "binary/zubbin/userpresetbinaryfilemapper.h"
#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/tdevicedata.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetdescription.h"
#include "presetlogic/zubpresetdescription.h"

#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ApplicationRepository::repository;

struct PresetTypeCase
{
    int presetTypeId;
    const char *rootName;
    // Plain stands for a description that is neither of the two derived classes: both casts in the
    // test are then expected to give null.
    enum Kind { Amplifier, User, Plain } kind;
};

class ZUBDeviceConfigRepoPresetTypes : public testing::TestWithParam<PresetTypeCase>
{
};

TEST_P(ZUBDeviceConfigRepoPresetTypes, ServeTheirEmbeddedDescription)
{
    const PresetTypeCase c = GetParam();
    const PresetDescription *description = repository().configByPresetTypeId(c.presetTypeId);
    // A fatal assertion, because the next line dereferences the pointer.
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name(), QString::fromLatin1(c.rootName));
    // Comparing the success of each cast with the kind catches errors in both directions: for 6501
    // the first cast has to fail and the second has to succeed.
    EXPECT_EQ(dynamic_cast<const ZubPresetDescription *>(description) != nullptr, c.kind == PresetTypeCase::Amplifier);
    EXPECT_EQ(dynamic_cast<const UserPresetDescription *>(description) != nullptr, c.kind == PresetTypeCase::User);

    // createEmptyPreset() hands the preset to the caller, so it is put under a unique_ptr at once.
    std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(c.presetTypeId));
    EXPECT_EQ(preset->presetTypeId(), c.presetTypeId);
    // The preset has to refer to the very object that the lookup returned above.
    EXPECT_EQ(preset->presetDescription(), description);
}

// The description class does not depend on the root name: 6500, 2000 and 6401 have three different
// names and are all of the Amplifier kind. 6500 and 6503 share one name, and the next test shows
// that they share the object too.
INSTANTIATE_TEST_SUITE_P(ZUBDeviceConfigRepo, ZUBDeviceConfigRepoPresetTypes,
                         testing::Values(PresetTypeCase {6500, "ZUB generic", PresetTypeCase::Amplifier},
                                         PresetTypeCase {6503, "ZUB generic", PresetTypeCase::Amplifier},
                                         PresetTypeCase {2000, "VK5 FIR", PresetTypeCase::Amplifier},
                                         PresetTypeCase {6401, "DOLK - preset format version 2",
                                                         PresetTypeCase::Amplifier},
                                         PresetTypeCase {6501, "ZUB User Preset", PresetTypeCase::User},
                                         PresetTypeCase {6502, "System Virtual Matrix", PresetTypeCase::Plain}));

TEST(ZUBDeviceConfigRepo, SharesTheAmplifierDescriptionAndKnowsNoOtherTypes)
{
    EXPECT_EQ(repository().configByPresetTypeId(6503), repository().configByPresetTypeId(6500));
    // The ids lie close to known ones: 6499 and 6504 enclose the range 6500 to 6503, and 2001
    // follows 2000. 64 is a device type id, which must not be taken for a preset type id.
    for (const int id : {0, -1, 6499, 6504, 2001, 64})
        EXPECT_EQ(repository().configByPresetTypeId(id), nullptr) << id;
    // An unknown type gives null here, whereas the mapper lookup throws for it.
    EXPECT_EQ(repository().createEmptyPreset(0), nullptr);
}

TEST(ZUBDeviceConfigRepo, HandsOutTheMapperOfEachImageType)
{
    // 2000 is left out although its description is of the amplifier class too: it has no mapper,
    // as the next test shows.
    for (const int id : {6500, 6503, 6401}) {
        const std::unique_ptr<PresetBinaryFileMapperInterface> mapper
            = repository().buildBinaryMapperForPresetTypeId(id);
        const auto *factory = dynamic_cast<const ZubBin::PresetBinaryFileMapper *>(mapper.get());
        ASSERT_NE(factory, nullptr) << id;
        // A mapper is tied to the description served for its id, so 6500 and 6503 get mappers over
        // the same object.
        EXPECT_EQ(factory->presetDescription(), repository().configByPresetTypeId(id));
    }
    const std::unique_ptr<PresetBinaryFileMapperInterface> mapper = repository().buildBinaryMapperForPresetTypeId(6501);
    const auto *user = dynamic_cast<const ZubBin::UserPresetBinaryFileMapper *>(mapper.get());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->presetDescription(), repository().configByPresetTypeId(6501));
}

TEST(ZUBDeviceConfigRepo, RefusesMappersForTypesWithoutImages)
{
    for (const int id : {2000, 6502, 0, 12345}) {
        // A try block instead of EXPECT_THROW, because the message is checked as well: for 2000 it
        // has to be "Preset has unsupported type id: 2000".
        try {
            repository().buildBinaryMapperForPresetTypeId(id);
            // Reached only if the call returns without throwing.
            ADD_FAILURE() << id;
        } catch (const TreeImportFailure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Preset has unsupported type id: %1").arg(id));
        }
    }
}

TEST(ZUBDeviceConfigRepo, PreparesEveryDeviceWithTheSamePreprocessorThatChangesNothing)
{
    const AbstractPresetPreprocessor *preprocessor = repository().presetPreprocessor(128);
    ASSERT_NE(dynamic_cast<const TrivialPresetPreprocessor *>(preprocessor), nullptr);
    // 0 and 300 are not among the known device types, so the preprocessor does not depend on the
    // id at all.
    for (const int id : {0, 64, 134, 300})
        EXPECT_EQ(repository().presetPreprocessor(id), preprocessor);

    std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6500));
    preset->setName(QStringLiteral("Kept"));
    EXPECT_TRUE(preprocessor->process(preset.get(), DeviceData(tDeviceData())).isEmpty());
    EXPECT_EQ(preset->getName(), QStringLiteral("Kept"));
}

TEST(ZUBDeviceConfigRepo, GivesEachKnownDeviceTypeItsPresetTypeAndAName)
{
    QMap<int, int> expected;
    for (int id = 128; id <= 153; ++id)
        expected.insert(id, 6500);
    // Has to follow the loop: insert() replaces the value stored for a key, so 134 changes from
    // 6500 to 2000 and adds no entry.
    expected.insert(134, 2000);
    expected.insert(154, 6503);
    expected.insert(64, 6401);
    // The loop gives 26 ids (128 to 153), and 154 and 64 make 28.
    ASSERT_EQ(expected.size(), 28);

    QSet<QString> names;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(repository().defaultPresetIdByDeviceId(it.key()), it.value()) << it.key();
        EXPECT_EQ(repository().defaultDescriptionByDeviceId(it.key()), repository().configByPresetTypeId(it.value()));
        // One component each: none of these types has a fixed count, and none is a configurable system.
        tDeviceData record;
        record.setTypeId(quint16(it.key()));
        EXPECT_EQ(repository().nComponents(DeviceData(record)), 1);
        const QString name = repository().deviceNameByTypeId(it.key());
        EXPECT_FALSE(name.isEmpty()) << it.key();
        names.insert(name);
    }
    // A set drops duplicates, so 28 entries prove that no two device types share a name.
    EXPECT_EQ(names.size(), 28);

    // 65, 127 and 155 lie directly beside known ids. The unknown answers are 0, null and an empty
    // name; no exception is expected.
    for (const int id : {0, 65, 127, 155, 256}) {
        EXPECT_EQ(repository().defaultPresetIdByDeviceId(id), 0) << id;
        EXPECT_EQ(repository().defaultDescriptionByDeviceId(id), nullptr);
        EXPECT_TRUE(repository().deviceNameByTypeId(id).isEmpty());
    }
}

TEST(ZUBDeviceConfigRepo, AllowsConversionBetweenDeviceTypesOfOneDescription)
{
    // 128 has preset type 6500 and 154 has 6503, yet both lead to one description object. The
    // shared description decides, not the preset type id.
    EXPECT_TRUE(repository().isConversionPossible(128, 154));
    EXPECT_TRUE(repository().isConversionPossible(153, 128));
    EXPECT_FALSE(repository().isConversionPossible(128, 134));
    EXPECT_FALSE(repository().isConversionPossible(64, 128));
    EXPECT_FALSE(repository().isConversionPossible(128, 99));
    // Neither type is known: no description to convert by.
    EXPECT_FALSE(repository().isConversionPossible(98, 99));
    // Equal ids are not enough: without a description even a conversion of a type to itself is
    // refused.
    EXPECT_FALSE(repository().isConversionPossible(99, 99));
}

TEST(ZUBDeviceConfigRepo, OwnsAConverterOverItselfAndIsAnObjectUnderItsOwnClassName)
{
    QObject owner;
    // Created on the heap as a child of owner. The explicit delete further down takes it out of
    // the owner's children, so the owner does not delete it a second time.
    auto *repo = new ZUBDeviceConfigRepo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                         QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                         QStringLiteral(":/vmconfig"), &owner);
    EXPECT_EQ(repo->parent(), &owner);
    EXPECT_STREQ(repo->metaObject()->className(), "ZUBDeviceConfigRepo");
    EXPECT_TRUE(repo->inherits("DeviceConfigRepo"));
    // A QPointer turns null when its object is destroyed, which lets the last line observe the
    // converter's end without touching freed memory.
    QPointer<BinaryConverter> converter(repo->binaryConverter());
    ASSERT_FALSE(converter.isNull());
    EXPECT_EQ(converter->parent(), repo);

    std::unique_ptr<DevicePreset> preset(repo->createEmptyPreset(6501));
    // 6501 is one of the types that have a mapper, so it can go to binary and back.
    EXPECT_EQ(converter->buildPresetFromBinary(converter->convertPresetToBinary(preset.get()))->presetTypeId(), 6501);
    // The preset refers to a description served by this repository, so it is released before the
    // repository is.
    preset.reset();
    delete repo;
    EXPECT_TRUE(converter.isNull());
}

} // namespace

namespace {

// The suite name ends in DeathTest so that googletest runs it ahead of the other suites.
TEST(ZUBDeviceConfigRepoDeathTest, StopsWhenADescriptionFileCannotBeLoaded)
{
    const QString good = QStringLiteral(":/config");
    // The statement runs in a child process, which has to terminate with this text on stderr. The
    // text is a regular expression, hence the escaped parentheses. Only the fourth path, the user
    // preset description, names a missing resource.
    EXPECT_DEATH(ZUBDeviceConfigRepo(good, good, good, QStringLiteral(":/no-such-description"), good),
                 "Failed to load device configuration \\(tuv\\) file.");
}

} // namespace
