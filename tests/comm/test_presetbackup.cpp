/*
 * Checks how a PresetBackup reads a device's presets, keeps them and writes them back, alone or
 * after an erase. The fixture joins a DirectlyConnectedDevice to a FakeCommunicator, so a test
 * plays the device's side: it starts an operation, waits for the queued commands, then answers,
 * refuses or times them out and looks at the backup's signals. A download is a chain in which one
 * answer brings the next request, whereas a restore queues its writes together. The targets of a
 * restore come from the preset list the device read last, so a list is loaded before the step that
 * depends on it.
 */
#include "fakecommunicator.h"
#include "testconfigrepo.h"
#include "testdevice.h"

#include "binary/zubbin/zubtestpresets.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/presetbackup.h"
#include "preset/devicepreset.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace test_presetbackup {

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB3"));
using Idx = PresetInfoList::Index;
constexpr int AmplifierPresetType = 6500;
constexpr int UserPresetType = 6501;

// A QSignalSpy counts from its construction, so the spies are created before the operation under
// test. Where they are created after download(), their counts belong to the restore alone.
struct BackupSpies
{
    explicit BackupSpies(PresetBackup *backup)
        : downloadFinished(backup, &PresetBackup::downloadFinished)
        , downloadFailed(backup, &PresetBackup::downloadFailed)
        , restoreFinished(backup, &PresetBackup::restoreFinished)
        , restoreFailed(backup, &PresetBackup::restoreFailed)
        , progressed(backup, &PresetBackup::operationProgressed)
    {
    }
    QSignalSpy downloadFinished;
    QSignalSpy downloadFailed;
    QSignalSpy restoreFinished;
    QSignalSpy restoreFailed;
    QSignalSpy progressed;
};

// The helpers play the device's side of an exchange. An ASSERT_ that fails in a helper leaves that
// helper only; the test itself goes on and may report follow-up errors.
class PresetBackupTest : public ::testing::Test
{
protected:
    PresetBackupTest()
    {
        device.init(DeviceData(tDeviceData()), &converter, testConfigRepo().presetPreprocessor(0x0B07), 1,
                    DeviceDataExtension());
    }
    // Objects released with deleteLater go here, while the device and the transport still exist:
    // the members are destroyed after TearDown has returned.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    // Can be called again within a test to swap the list, which stands for a device whose content
    // has changed since the backup was taken.
    void loadPresetList(const QList<Idx> &entries)
    {
        device.sendRetrievePresetListRequest();
        // The size is read after the request call, so this relies on the request reaching the
        // queue later and not within the call.
        ASSERT_TRUE(transport.waitForQueued(transport.queued.size() + 1));
        // The list request is the newest command, hence last(). Older commands are dropped
        // unanswered by the clear below, so callers count from an empty queue.
        transport.answer(transport.queued.last(), QByteArray(4, '\0'), presetListAnswer(entries));
        transport.queued.clear();
    }

    QByteArray imageNamed(const QString &name)
    {
        std::unique_ptr<DevicePreset> preset(testConfigRepo().createEmptyPreset(AmplifierPresetType));
        preset->setName(name);
        return converter.convertPresetToBinary(preset.get());
    }

    // The commands queued since the last call that have the message type.
    QList<DeviceCommand> takeQueued(int msgType)
    {
        QList<DeviceCommand> taken;
        for (const DeviceCommand &cmd : qAsConst(transport.queued)) {
            if (cmd.header->msgType() == msgType)
                taken.append(cmd);
        }
        // Commands of other types are dropped too. A test that needs them has to read the queue
        // itself, as the erase test does.
        transport.queued.clear();
        return taken;
    }

    // Downloads an active preset "Active" and stored presets "S0".."Sn-1" from a device listing them under the
    // numbers from firstNumber on.
    void download(PresetBackup &backup, int nStored, int firstNumber = 10)
    {
        // With nStored 3 and firstNumber 10 the entries are 10, 11 and 12. The cast to quint8
        // wraps above 255, so firstNumber + nStored must not exceed 256.
        QList<Idx> entries;
        for (int i = 0; i < nStored; ++i)
            entries.append(Idx(quint8(firstNumber + i), false));
        download(backup, entries);
    }

    // The same from a device listing the entries; images, where given, are those of the stored presets.
    void download(PresetBackup &backup, const QList<Idx> &entries, const QList<QByteArray> &images = {})
    {
        const int nStored = entries.size();
        loadPresetList(entries);
        QSignalSpy finished(&backup, &PresetBackup::downloadFinished);
        backup.downloadPresetsFrom(&device, PresetBackup::WholeDevice);
        // Round -1 is the active preset, which is requested first; the rounds from 0 on follow the
        // list. Two entries therefore take three answers.
        for (int i = -1; i < nStored; ++i) {
            ASSERT_TRUE(transport.waitForQueued(1));
            // Taking the command out empties the queue, so the next waitForQueued(1) waits for the
            // following request. Without an entry in images a stored preset is named after its
            // place in the list, not after its device number.
            transport.answer(transport.queued.takeFirst(), QByteArray(4, '\0'),
                             i >= 0 && i < images.size()
                                 ? images.at(i)
                                 : imageNamed(i < 0 ? QStringLiteral("Active") : QStringLiteral("S%1").arg(i)));
        }
        // There is no wait before this check: the download has to finish within the last answer.
        ASSERT_EQ(finished.count(), 1);
    }

    // The writes of a restore that has been started, once n of them are queued.
    QList<DeviceCommand> restoreWrites(PresetBackup &backup, int n)
    {
        // The writes are expected together, before one of them is answered. n includes the active
        // preset, so four stored presets give 5.
        backup.restore(&device);
        // ASSERT_ needs a function returning void, so these are EXPECT_ and a short list can be
        // returned. Callers assert the size again before they use an index.
        EXPECT_TRUE(transport.waitForQueued(n));
        const QList<DeviceCommand> writes = takeQueued(BasicHeader::MsgPresetTransfer);
        EXPECT_EQ(writes.size(), n);
        return writes;
    }

    // Where each write goes and the name of the preset it carries.
    struct Written
    {
        QList<Idx> indices;
        QStringList names;
    };
    Written written(const QList<DeviceCommand> &writes)
    {
        Written result;
        for (const DeviceCommand &cmd : writes) {
            result.indices.append(addressedPresetIdx(cmd));
            result.names.append(converter.buildPresetFromBinary(cmd.payload)->getName());
        }
        return result;
    }

    // Follows the order in which processAllPresets visits the presets. A null pointer handed to
    // the callback is shown as "-".
    QStringList names(PresetBackup &backup)
    {
        QStringList result;
        backup.processAllPresets([&](DevicePreset *preset) { result.append(preset ? preset->getName() : "-"); });
        return result;
    }

    BinaryConverter &converter {*testConfigRepo().binaryConverter()};
    FakeCommunicator transport;
    LogCapture log;
    // Declared last and so destroyed first, while the transport it points to is still there.
    DirectlyConnectedDevice device {&transport, SerialReach, FakeCommunicator::DeviceUniqueId, AbstractHeader::V2};
};
} // namespace

// Three listed entries take four requests: the active preset, then the list with its gaps. Nothing
// is asked for the factory numbers 1 to 3.
TEST_F(PresetBackupTest, DownloadsTheActivePresetThenEachPositionOneAfterAnother)
{
    loadPresetList({Idx(0, false), Idx(4, false), Idx(1, true)});
    PresetBackup backup;
    BackupSpies spies(&backup);
    backup.downloadPresetsFrom(&device, PresetBackup::WholeDevice);
    EXPECT_FALSE(backup.isEmpty());
    const QList<Idx> expected {PresetInfoList::ActiveIndex, Idx(0, false), Idx(4, false), Idx(1, true)};
    for (int step = 0; step < expected.size(); ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(transport.waitForQueued(1));
        ASSERT_EQ(transport.queued.size(), 1) << "one request at a time";
        const DeviceCommand cmd = transport.queued.takeFirst();
        EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgPresetTransfer);
        EXPECT_EQ(addressedPresetIdx(cmd), expected.at(step));
        transport.progress(cmd, 0.5);
        ASSERT_EQ(spies.progressed.count(), step + 1);
        // Each request has the same weight: half way through step 2 gives (2 + 0.5) / 4 = 0.625.
        EXPECT_DOUBLE_EQ(spies.progressed.last().at(0).toDouble(), (step + 0.5) / 4);
        EXPECT_EQ(spies.downloadFinished.count(), 0);
        transport.answer(cmd, QByteArray(4, '\0'), imageNamed(QStringLiteral("N%1").arg(step)));
    }
    EXPECT_EQ(spies.downloadFinished.count(), 1);
    EXPECT_EQ(spies.downloadFailed.count(), 0);
    EXPECT_EQ(names(backup), (QStringList {"N0", "N1", "N2", "N3"}));
    // The backup owns what it downloaded, beyond the requests' lives.
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(names(backup), (QStringList {"N0", "N1", "N2", "N3"}));
}

// A list that was read and has no entries is valid, unlike a list that was not read at all: the
// active preset is still fetched and the download finishes.
TEST_F(PresetBackupTest, EmptyPresetListDownloadsOnlyTheActivePreset)
{
    PresetBackup backup;
    download(backup, 0);
    EXPECT_EQ(names(backup), QStringList {"Active"});
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(PresetBackupTest, FailedDownloadKeepsWhatArrivedAndAsksNothingMore)
{
    loadPresetList({Idx(0, false), Idx(1, false)});
    PresetBackup backup;
    BackupSpies spies(&backup);
    backup.downloadPresetsFrom(&device, PresetBackup::WholeDevice);
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.takeFirst(), QByteArray(4, '\0'), imageNamed("Active"));
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answerError(transport.queued.takeFirst(), DeviceError::Busy);
    EXPECT_EQ(spies.downloadFailed.count(), 1);
    EXPECT_EQ(spies.downloadFinished.count(), 0);
    // Lets a request posted for later reach the queue, so that the check for an empty queue means
    // something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());
    EXPECT_EQ(names(backup), QStringList {"Active"});
}

// Without loadPresetList the device has no list to go by. The refusal must come after the call has
// returned, because QSignalSpy::wait notices just the signals emitted while it waits.
TEST_F(PresetBackupTest, DeviceWithoutPresetListIsRefused)
{
    PresetBackup backup;
    BackupSpies spies(&backup);
    backup.downloadPresetsFrom(&device, PresetBackup::WholeDevice);
    ASSERT_TRUE(spies.downloadFailed.wait(TestSupport::WillHappenMs));
    EXPECT_TRUE(transport.queued.isEmpty());
    EXPECT_TRUE(backup.isEmpty());
}

// The numbers 10 to 13 from the download play no part. S0 and S1 go over the listed positions 0
// and 5 in list order; S2 and S3 take the lowest free numbers, 1 and 2.
TEST_F(PresetBackupTest, RestoreOverwritesListedPositionsAndAddsTheRest)
{
    PresetBackup backup;
    download(backup, 4);
    loadPresetList({Idx(0, false), Idx(5, false)});
    BackupSpies spies(&backup);
    const QList<DeviceCommand> writes = restoreWrites(backup, 5);
    ASSERT_EQ(writes.size(), 5);
    const Written w = written(writes);
    EXPECT_EQ(w.indices,
              (QList<Idx> {PresetInfoList::ActiveIndex, Idx(0, false), Idx(5, false), Idx(1, false), Idx(2, false)}));
    EXPECT_EQ(w.names, (QStringList {"Active", "S0", "S1", "S2", "S3"}));
    EXPECT_TRUE(log.contains(QtDebugMsg, "Before restore: 2 Presets in device library."));
    for (const DeviceCommand &cmd : writes) {
        EXPECT_EQ(spies.restoreFinished.count(), 0);
        transport.answer(cmd);
    }
    EXPECT_EQ(spies.restoreFinished.count(), 1);
    EXPECT_EQ(spies.restoreFailed.count(), 0);
    EXPECT_FALSE(backup.isEmpty());
}

// After the erase the device lists no presets: the backup's presets get the numbers from 0 on, whatever numbers
// they had before the erase.
TEST_F(PresetBackupTest, ResetAndRestoreErasesFirstThenAddsEveryPresetAsNew)
{
    // With 10, writes based on the old list would go to 10 and 11. With 0, the erased presets had
    // the very numbers that are now to be given out again.
    for (const int firstNumber : {10, 0}) {
        SCOPED_TRACE(firstNumber);
        transport.queued.clear();
        PresetBackup backup;
        download(backup, 2, firstNumber);
        BackupSpies spies(&backup);
        backup.resetAndRestore(&device);
        ASSERT_TRUE(transport.waitForQueued(1));
        const QList<DeviceCommand> erase = takeQueued(BasicHeader::MsgEraseFlash);
        ASSERT_EQ(erase.size(), 1);
        transport.answer(erase.first());
        // The device reads its emptied preset list again; the writes follow.
        QList<DeviceCommand> writes;
        // The condition plays the device while events run. List requests get an empty list at
        // once, so that the restore sees the erased device; the writes are collected and answered
        // later.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            while (!transport.queued.isEmpty()) {
                const DeviceCommand cmd = transport.queued.takeFirst();
                if (cmd.header->msgType() == BasicHeader::MsgPresetList)
                    transport.answer(cmd, QByteArray(4, '\0'), presetListAnswer({}));
                else if (cmd.header->msgType() == BasicHeader::MsgPresetTransfer)
                    writes.append(cmd);
            }
            return writes.size() >= 3;
        }));
        QList<Idx> written;
        for (const DeviceCommand &cmd : writes)
            written.append(addressedPresetIdx(cmd));
        EXPECT_EQ(written, (QList<Idx> {PresetInfoList::ActiveIndex, Idx(0, false), Idx(1, false)}));
        for (const DeviceCommand &cmd : writes)
            transport.answer(cmd);
        EXPECT_EQ(spies.restoreFinished.count(), 1);
        EXPECT_EQ(spies.restoreFailed.count(), 0);
        // Each new preset makes the device read its list; those reads free the numbers the restore reserved.
        int listed = 0;
        // Two added presets bring two reads of the list. They are answered within the round, so
        // that 0 and 1 are no longer reserved when the second round adds its presets to the same
        // device.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            while (!transport.queued.isEmpty()) {
                const DeviceCommand cmd = transport.queued.takeFirst();
                if (cmd.header->msgType() == BasicHeader::MsgPresetList) {
                    transport.answer(cmd, QByteArray(4, '\0'), presetListAnswer({Idx(0, false), Idx(1, false)}));
                    ++listed;
                }
            }
            return listed == 2;
        }));
        TestSupport::drainDeferredDeletes();
    }
}

// Pairs a device's content with the positions the stored presets should be written to. The active
// preset is left out of written, as the test puts it in front itself.
struct KindCase
{
    // Becomes part of the test's name, so it must be unique among the cases and consist of
    // letters, digits or underscores.
    const char *name;
    QList<Idx> onDevice;
    QList<Idx> written;
};

class PresetBackupKinds : public PresetBackupTest, public ::testing::WithParamInterface<KindCase>
{
};

// A backup of two factory presets and a user preset on factory preset 0: each preset goes back as its own kind,
// over the device's presets of that kind in their order, the rest added as new ones of that kind.
TEST_P(PresetBackupKinds, RestoreKeepsFactoryAndUserPresetsApart)
{
    PresetBackup backup;
    // The bool of an index marks a user preset. The two kinds are numbered apart, so 0 can occur
    // once in each.
    download(backup, {Idx(0, false), Idx(1, false), Idx(0, true)});
    loadPresetList(GetParam().onDevice);
    BackupSpies spies(&backup);
    const QList<DeviceCommand> writes = restoreWrites(backup, 4);
    ASSERT_EQ(writes.size(), 4);
    const Written w = written(writes);
    EXPECT_EQ(w.indices, QList<Idx> {PresetInfoList::ActiveIndex} + GetParam().written);
    EXPECT_EQ(w.names, (QStringList {"Active", "S0", "S1", "S2"}));
    for (const DeviceCommand &cmd : writes)
        transport.answer(cmd);
    EXPECT_EQ(spies.restoreFinished.count(), 1);
}

// In OnlyFactoryPresets, S2 is added as user preset 0 although factory position 2 is listed, and
// that position gets no write. In FewerFactoryPresets, S1 is added as factory preset 1, while S2,
// once user preset 0, goes over user preset 3, the one the device lists.
INSTANTIATE_TEST_SUITE_P(DeviceLists, PresetBackupKinds,
                         ::testing::Values(KindCase {"Emptied", {}, {Idx(0, false), Idx(1, false), Idx(0, true)}},
                                           KindCase {"Unchanged",
                                                     {Idx(0, false), Idx(1, false), Idx(0, true)},
                                                     {Idx(0, false), Idx(1, false), Idx(0, true)}},
                                           KindCase {"MoreFactoryPresets",
                                                     {Idx(0, false), Idx(1, false), Idx(2, false), Idx(0, true)},
                                                     {Idx(0, false), Idx(1, false), Idx(0, true)}},
                                           KindCase {"OnlyFactoryPresets",
                                                     {Idx(0, false), Idx(1, false), Idx(2, false)},
                                                     {Idx(0, false), Idx(1, false), Idx(0, true)}},
                                           KindCase {"FewerFactoryPresets",
                                                     {Idx(0, false), Idx(3, true)},
                                                     {Idx(0, false), Idx(1, false), Idx(3, true)}}),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

// The image of a user preset carries the sections of the filters it sets over its base preset's special filters,
// designed against that base: restored, it goes back as it came instead of without them.
TEST_F(PresetBackupTest, RestoresAUserPresetWithTheFilterSectionsOfItsBase)
{
    std::unique_ptr<DevicePreset> base(testConfigRepo().createEmptyPreset(AmplifierPresetType));
    base->setName(QStringLiteral("Base"));
    base->setNOutputs(1);
    ZubTestPresets::addFilter(base->outputItem(0), "High Pass", "Butterworth", 2, 100.0, false, true, 4);
    std::unique_ptr<DevicePreset> user(testConfigRepo().createEmptyPreset(UserPresetType));
    user->setName(QStringLiteral("User"));
    user->setNOutputs(1);
    // Refers to the base by its number: the download below lists the base as Idx(10, false).
    user->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::PresetIdx}, 10);
    ZubTestPresets::addFilter(user->outputItem(0), "High Pass", "Linkwitz-Riley", 4, 120.0, true);
    // Converted before the context is set, as the reference for an image that lacks the sections.
    // Were both images equal, the comparison at the end could not reveal a lost section; the
    // ASSERT_NE rules that out.
    const QByteArray withoutSections = converter.convertPresetToBinary(user.get());
    auto *context = new UserPresetContext(user.get());
    // The context gets a clone, because base itself is converted for the download further down.
    context->setBasePreset(std::unique_ptr<DevicePreset>(base->clone()));
    user->setContext(context);
    const QByteArray userImage = converter.convertPresetToBinary(user.get());
    ASSERT_NE(userImage, withoutSections);

    PresetBackup backup;
    download(backup, {Idx(10, false), Idx(0, true)}, {converter.convertPresetToBinary(base.get()), userImage});
    const QList<DeviceCommand> writes = restoreWrites(backup, 3);
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(addressedPresetIdx(writes.at(2)), Idx(0, true));
    EXPECT_EQ(writes.at(2).payload.toHex().toStdString(), userImage.toHex().toStdString());
    for (const DeviceCommand &cmd : writes)
        transport.answer(cmd);
}

// The first write succeeds and the second is refused while two more are open. The failure has to
// be told once, whatever the open ones bring later.
TEST_F(PresetBackupTest, FirstFailureEndsTheRestoreOnce)
{
    PresetBackup backup;
    download(backup, 3);
    BackupSpies spies(&backup);
    const QList<DeviceCommand> writes = restoreWrites(backup, 4);
    ASSERT_EQ(writes.size(), 4);
    transport.answer(writes.at(0));
    transport.answerError(writes.at(1), DeviceError::OutOfResource);
    EXPECT_EQ(spies.restoreFailed.count(), 1);
    EXPECT_EQ(backup.tasksLeft(), -1);
    // The writes still outstanding are aborted on the transport.
    QCoreApplication::processEvents();
    EXPECT_EQ(transport.cancelled.size(), 2);
    // A later failure and a late success only log.
    log.clear();
    transport.answerError(writes.at(2), DeviceError::Busy);
    transport.answer(writes.at(3));
    EXPECT_EQ(spies.restoreFailed.count(), 1);
    EXPECT_EQ(spies.restoreFinished.count(), 0);
}

// A restore tried again after one that failed: erasing the device first, the erase's own failure is told too.
TEST_F(PresetBackupTest, AResetAndRestoreAfterAFailedRestoreTellsItsOwnFailure)
{
    PresetBackup backup;
    download(backup, 1);
    BackupSpies spies(&backup);
    const QList<DeviceCommand> writes = restoreWrites(backup, 2);
    ASSERT_EQ(writes.size(), 2);
    transport.answerError(writes.at(0), DeviceError::OutOfResource);
    ASSERT_EQ(spies.restoreFailed.count(), 1);
    // Lets the first restore settle. The queue is then emptied, so that the wait below is met by a
    // command of the new operation.
    QCoreApplication::processEvents();
    transport.queued.clear();

    backup.resetAndRestore(&device);
    ASSERT_TRUE(transport.waitForQueued(1));
    const QList<DeviceCommand> erase = takeQueued(BasicHeader::MsgEraseFlash);
    ASSERT_EQ(erase.size(), 1);
    // A count of 2 after this shows that the failure told for the first restore does not silence
    // the next operation.
    transport.timeOut(erase.first());
    EXPECT_EQ(spies.restoreFailed.count(), 2);
    EXPECT_EQ(spies.restoreFinished.count(), 0);
}

// The device lists three positions, but the backup holds just the active preset and S0. The
// restore goes by what the backup holds: two writes, finished after two answers.
TEST_F(PresetBackupTest, RestoreAfterAPartialDownloadStillEnds)
{
    loadPresetList({Idx(0, false), Idx(1, false), Idx(2, false)});
    PresetBackup backup;
    BackupSpies spies(&backup);
    backup.downloadPresetsFrom(&device, PresetBackup::WholeDevice);
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.takeFirst(), QByteArray(4, '\0'), imageNamed("Active"));
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.takeFirst(), QByteArray(4, '\0'), imageNamed("S0"));
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.timeOut(transport.queued.takeFirst());
    ASSERT_EQ(spies.downloadFailed.count(), 1);

    const QList<DeviceCommand> writes = restoreWrites(backup, 2);
    ASSERT_EQ(writes.size(), 2);
    for (const DeviceCommand &cmd : writes)
        transport.answer(cmd);
    EXPECT_EQ(spies.restoreFinished.count(), 1);
}

// A backup taken again (say before a second update) holds what the device has now, read from position 0 on.
TEST_F(PresetBackupTest, ASecondDownloadReplacesTheFirst)
{
    PresetBackup backup;
    // Four presets first, then three: a leftover S2 would show in the names and in the number of
    // writes.
    download(backup, 3);
    download(backup, {Idx(0, false), Idx(0, true)});
    EXPECT_EQ(names(backup), (QStringList {"Active", "S0", "S1"}));
    const QList<DeviceCommand> writes = restoreWrites(backup, 3);
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(addressedPresetIdx(writes.at(2)), Idx(0, true));
}

// Walking an empty backup still calls back once, with null, so a callback for processAllPresets
// has to be ready for that.
TEST_F(PresetBackupTest, ClearAndEmptyBackup)
{
    PresetBackup backup;
    EXPECT_TRUE(backup.isEmpty());
    EXPECT_EQ(names(backup), QStringList {"-"});
    download(backup, 2);
    EXPECT_FALSE(backup.isEmpty());
    backup.clear();
    EXPECT_TRUE(backup.isEmpty());
    EXPECT_EQ(names(backup), QStringList {"-"});
}

TEST_F(PresetBackupTest, DestroyedBackupIgnoresLateCompletions)
{
    loadPresetList({Idx(0, false)});
    auto backup = std::make_unique<PresetBackup>();
    backup->downloadPresetsFrom(&device, PresetBackup::WholeDevice);
    ASSERT_TRUE(transport.waitForQueued(1));
    // Destroys the backup between request and answer. Entry 0 has not been fetched yet, so a
    // completion that carried the chain on would queue one more request.
    backup.reset();
    transport.answer(transport.queued.takeFirst(), QByteArray(4, '\0'), imageNamed("Active"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());
}

} // namespace test_presetbackup
