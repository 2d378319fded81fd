/*
 * Backs up the presets of one simulated amplifier, restores them onto a second one and compares
 * what the two hold. Each case fills the first device and recalls one preset, the download fills a
 * backup object, and that same object is then written to the other device, with or without a reset
 * first. Presets are compared by order, kind, name and XML and not by number, because a restore
 * may number them anew. The running preset is compared separately at the end.
 */
#include "zubmockdevicefixture.h"

#include "binary/shared/binaryconverter.h"
#include "comm/presetbackup.h"
#include "preset/devicepreset.h"
#include "preset/presetxmlwriter.h"
#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubuserpreset.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using Index = PresetInfoList::Index;

struct Stored
{
    // The number and the kind together identify a preset: Index(0, false) and Index(0, true) are
    // two different ones.
    Index idx;
    QString name;
    int baseNumber; // of a user preset; -1 for a factory preset
};

struct RoundTripCase
{
    const char *name;
    QList<Stored> presets;
    // The preset recalled before the backup is taken; it has to be one of those listed above.
    Index running;
    // Chooses resetAndRestore() over restore(). Both have to lead to the same result.
    bool resetFirst;
};

// A backup taken from one simulated amplifier and restored onto another: the second then lists the same presets, of
// the same kinds and in the same order, and each reads back as it did from the first. An image read back carries the
// custom crossover type, so presets are compared as read, not byte for byte.
class PresetBackupRoundTrip : public ZubMockDeviceFixture, public ::testing::WithParamInterface<RoundTripCase>
{
protected:
    // The preset as the application reads it back from the image.
    static QByteArray readBack(const QByteArray &image)
    {
        // The temporary preset lives until the end of the whole expression, so the bare pointer
        // stays valid while the XML is written.
        return PresetXmlWriter::presetToXml(
            amplifierRepository().binaryConverter()->buildPresetFromBinary(image).get());
    }
    // The stored presets as "name" or "user name on base" in list order, the base being the name the device lists
    // under the number the user preset names; each with what it reads back as, apart from that number.
    static QList<QPair<QString, QByteArray>> stored(const ZubMockDevice &amplifier)
    {
        QList<QPair<QString, QByteArray>> presets;
        const PresetInfoList list = amplifier.presetInfoList();
        for (int position = 0; position < list.size(); ++position) {
            // A position is not a preset number: five presets numbered with gaps still take
            // positions 0 to 4.
            const Index idx(list.presetIdx(position));
            const std::unique_ptr<DevicePreset> preset
                = amplifierRepository().binaryConverter()->buildPresetFromBinary(amplifier.state().image(idx));
            QString name = list.name(position);
            if (idx.isUserPreset) {
                // The base is looked up in the device's own list, so the text survives
                // renumbering: "Mine" on number 5 reads "user Mine on Sub", and still does when
                // "Sub" has become number 2.
                name = QStringLiteral("user %1 on %2")
                           .arg(name, list.nameByPresetIdx(Zub::basePresetIndex(preset.get())));
                // Without this, a base renumbered from 5 to 2 would make the XML differ although
                // the base is the same preset. It has to come after the name above, which still
                // reads the real number, and before the XML is written.
                preset->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::PresetIdx}, 0);
            }
            presets.append({name, PresetXmlWriter::presetToXml(preset.get())});
        }
        return presets;
    }
};

TEST_P(PresetBackupRoundTrip, TheOtherDeviceHoldsEveryPresetAsTheFirstDid)
{
    // Stored in the order of the case, which puts the factory presets ahead of the user presets
    // based on them.
    for (const Stored &entry : GetParam().presets) {
        // A negative base number selects a factory preset. Its second argument runs from 1 to 3
        // with the number: 0 gives 1, 1 gives 2, and both 2 and 5 give 3.
        const std::unique_ptr<DevicePreset> preset = entry.baseNumber < 0
            ? amplifierPreset(entry.name, 1 + entry.idx.number % 3)
            : userPreset(entry.name, entry.baseNumber);
        // A fatal failure inside store() only leaves store(); the wrapper makes it end the test
        // too.
        ASSERT_NO_FATAL_FAILURE(store(entry.idx, preset.get()));
    }
    const Index running = GetParam().running;
    ASSERT_FALSE(header(run(factory()->recallPresetCmd(running.number, false, running.isUserPreset))).isError());
    const QList<QPair<QString, QByteArray>> before = stored(*device);
    // Makes sure that the presets really were stored, as two empty lists would compare equal
    // further down.
    ASSERT_EQ(before.size(), GetParam().presets.size());

    PresetBackup backup;
    QSignalSpy downloaded(&backup, &PresetBackup::downloadFinished);
    QSignalSpy downloadFailed(&backup, &PresetBackup::downloadFailed);
    backup.downloadPresetsFrom(device.get(), PresetBackup::WholeDevice);
    // Waits for either outcome, so a failed download ends the wait at once and shows in the count
    // below instead of using up the time limit.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return downloaded.count() + downloadFailed.count() > 0; }));
    ASSERT_EQ(downloaded.count(), 1);

    std::unique_ptr<ZubMockDevice> other = makeMockAmplifier();
    other->setAnswerDelay(0);
    // Both spies are in place before the restore starts, and both ways of restoring report through
    // these two signals.
    QSignalSpy restored(&backup, &PresetBackup::restoreFinished);
    QSignalSpy restoreFailed(&backup, &PresetBackup::restoreFailed);
    if (GetParam().resetFirst)
        backup.resetAndRestore(other.get());
    else
        backup.restore(other.get());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return restored.count() + restoreFailed.count() > 0; }));
    ASSERT_EQ(restored.count(), 1);

    const QList<QPair<QString, QByteArray>> after = stored(*other);
    // Fatal, because the loop below reads both lists with the same index.
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after.at(i).first.toStdString(), before.at(i).first.toStdString());
        // Compared inside EXPECT_TRUE, so that a difference prints the preset's name and not two
        // whole XML texts.
        EXPECT_TRUE(after.at(i).second == before.at(i).second) << before.at(i).first.toStdString();
    }
    // The list that stored() walks does not include the running preset, so its image is fetched
    // under ActiveIndex and compared here.
    EXPECT_TRUE(readBack(other->state().image(PresetInfoList::ActiveIndex))
                == readBack(device->state().image(PresetInfoList::ActiveIndex)));
}

// The cases differ in gaps among the factory or user numbers, in the preset that runs and in
// whether the device is erased first. With factory numbers 0, 2 and 5, the second device ends up
// with 0, 1 and 2: "Mine" has to move from base 5 to 2 and "Yours" from 2 to 1, so that they still
// stand on "Sub" and "Delay".
INSTANTIATE_TEST_SUITE_P(Devices, PresetBackupRoundTrip,
                         ::testing::Values(RoundTripCase {"FactoryAndUserPresets",
                                                          {{Index(0, false), "Main", -1},
                                                           {Index(1, false), "Delay", -1},
                                                           {Index(2, false), "Sub", -1},
                                                           {Index(0, true), "Mine", 1},
                                                           {Index(1, true), "Yours", 2}},
                                                          Index(1, true),
                                                          false},
                                           RoundTripCase {"AfterAnErasedUserPreset",
                                                          {{Index(0, false), "Main", -1},
                                                           {Index(1, false), "Delay", -1},
                                                           {Index(0, true), "Mine", 1},
                                                           {Index(2, true), "Yours", 0}},
                                                          Index(1, false),
                                                          false},
                                           // Restored where the device has no presets, or after the erase, the
                                           // factory presets close their gaps: the user presets follow their base.
                                           RoundTripCase {"FactoryNumbersWithAGap",
                                                          {{Index(0, false), "Main", -1},
                                                           {Index(2, false), "Delay", -1},
                                                           {Index(5, false), "Sub", -1},
                                                           {Index(0, true), "Mine", 5},
                                                           {Index(1, true), "Yours", 2}},
                                                          Index(0, true),
                                                          false},
                                           RoundTripCase {"FactoryNumbersWithAGapErasedFirst",
                                                          {{Index(0, false), "Main", -1},
                                                           {Index(2, false), "Delay", -1},
                                                           {Index(5, false), "Sub", -1},
                                                           {Index(0, true), "Mine", 5},
                                                           {Index(1, true), "Yours", 2}},
                                                          Index(1, true),
                                                          true},
                                           RoundTripCase {"ErasedFirst",
                                                          {{Index(0, false), "Main", -1},
                                                           {Index(1, false), "Delay", -1},
                                                           {Index(0, true), "Mine", 1},
                                                           {Index(2, true), "Yours", 0}},
                                                          Index(2, true),
                                                          true}),
                         [](const ::testing::TestParamInfo<RoundTripCase> &info) {
                             // GoogleTest makes this part of the test's name, so each case needs
                             // its own, made of letters, digits and underscores only.
                             return std::string(info.param.name);
                         });

} // namespace
