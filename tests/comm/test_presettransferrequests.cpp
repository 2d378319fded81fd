/*
 * Checks the requests that read, write and rename a single preset, and how Device keeps its active
 * preset and its preset numbers in step with uploads. The fixture holds a named preset and its
 * binary image, so a test can answer a read with the image or compare a written payload with it.
 * Commands stay in the fake transport's queue after they are answered, so tests address them by
 * place and wait for growing totals. A rename joins both directions: it reads an image, changes
 * the name and writes the result back to the same index.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testconfigrepo.h"
#include "testdevice.h"

#include "binary/shared/abstractpresetpreprocessor.h"
#include "binary/shared/binaryconverter.h"
#include "binary/shared/genericbinaryfile.h"
#include "comm/base/basicheader.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/submitpresetrequest.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/environmentguard.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace test_presettransferrequests {

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB7"));
using Idx = PresetInfoList::Index;
constexpr int AmplifierPresetType = 6500;

// Splits a preset into copies named after their part, or refuses it.
class SplittingPreprocessor : public AbstractPresetPreprocessor
{
public:
    // The parts come back as raw pointers in part order. A refusal is told by throwing
    // PresetIncompatible, whose text a test later looks for in the log. With nParts left at 0 the
    // list is empty.
    QList<DevicePreset *> process(const DevicePreset *preset, const DeviceData &) const override
    {
        if (refuse)
            throw PresetIncompatible(QStringLiteral("The preset needs 8 outputs"));
        QList<DevicePreset *> parts;
        for (int i = 0; i < nParts; ++i) {
            parts.append(preset->clone());
            parts.last()->setName(QStringLiteral("Part %1").arg(i));
        }
        return parts;
    }
    // Has to be set before the request is created: SubmitPresetRequest reports its number of parts
    // before send is called.
    int nParts = 0;
    bool refuse = false;
};

// A device of several members, each reached through a factory of its own.
class MemberDevice : public TestDevice
{
public:
    // The members share one transport, so with two of them a step puts two commands into the same
    // queue. The preprocessor may be null, as in the rename test.
    MemberDevice(DeviceCommunicator *communicator, int nMembers, BinaryConverter *converter,
                 const AbstractPresetPreprocessor *preprocessor)
        : TestDevice(communicator, SerialReach, nMembers)
    {
        setBinaryConverter(converter);
        setPresetPreprocessor(preprocessor);
    }
};

QString nameInImage(const BinaryConverter &converter, const QByteArray &image)
{
    const std::unique_ptr<DevicePreset> preset = converter.buildPresetFromBinary(image);
    return preset->getName();
}

// The aliases below share this fixture and give the tests of each request a suite name of their
// own. The image is made once in the constructor, so later changes to preset do not show in it.
class PresetTransferTest : public ::testing::Test
{
protected:
    PresetTransferTest()
    {
        preset->setName(QStringLiteral("Original"));
        image = converter.convertPresetToBinary(preset.get());
        device.init(DeviceData(tDeviceData()), &converter, testConfigRepo().presetPreprocessor(0x0B07), 1,
                    DeviceDataExtension());
    }
    void TearDown() override
    {
        // The flag is static and outlives the test. Resetting it here also covers a test that
        // stopped at a failed ASSERT_.
        RetrievePresetRequest::dumpBinaryIfBroken = false;
        TestSupport::drainDeferredDeletes();
    }

    void loadPresetList(const QList<Idx> &entries)
    {
        device.sendRetrievePresetListRequest();
        // Waits for one command more than is queued once the call has returned. The queue is
        // emptied afterwards, so the places used in a test start at 0.
        ASSERT_TRUE(transport.waitForQueued(transport.queued.size() + 1));
        transport.answer(transport.queued.last(), QByteArray(4, '\0'), presetListAnswer(entries));
        transport.queued.clear();
    }

    BinaryConverter &converter {*testConfigRepo().binaryConverter()};
    SplittingPreprocessor preprocessor;
    std::unique_ptr<DevicePreset> preset {testConfigRepo().createEmptyPreset(AmplifierPresetType)};
    QByteArray image;
    FakeCommunicator transport;
    LogCapture log;
    DirectlyConnectedDevice device {&transport, SerialReach, FakeCommunicator::DeviceUniqueId, AbstractHeader::V2};
};
using RetrievePresetRequestTest = PresetTransferTest;
using SubmitPresetRequestTest = PresetTransferTest;
using RenamePresetRequestTest = PresetTransferTest;
using DevicePresetUploadTest = PresetTransferTest;
} // namespace

TEST_F(RetrievePresetRequestTest, BuildsThePresetOfTheImageAndOwnsIt)
{
    auto *request = device.retrievePresetByIdx(Idx(4, true), 1);
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand cmd = transport.queued.first();
    EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgPresetTransfer);
    EXPECT_TRUE(cmd.header->isRequest());
    EXPECT_EQ(cmd.componentId(), 1);
    EXPECT_EQ(addressedPresetIdx(cmd), Idx(4, true));

    RequestSpies spies(request);
    // A QPointer turns null when its object is deleted, so it can show at the end that the preset
    // went with the request. A plain pointer would dangle there.
    QPointer<DevicePreset> received;
    QObject::connect(request, &BasicRequest::finished, [&] { received = request->preset(); });
    transport.answer(cmd, QByteArray(4, '\0'), image);
    ASSERT_EQ(spies.finished.count(), 1);
    ASSERT_FALSE(received.isNull());
    EXPECT_EQ(received->getName(), QStringLiteral("Original"));
    EXPECT_EQ(received->parent(), request);
    // Nobody took it over: it goes with the request.
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(received.isNull());
}

// The request is deleted later from the event loop and takes its children along. Giving the preset
// a new parent inside the finished handler comes early enough, so it survives
// drainDeferredDeletes.
TEST_F(RetrievePresetRequestTest, AReceiverKeepsThePresetByGivingItANewParent)
{
    auto *request = device.retrieveActivePreset(V2DeviceCommandFactory::WholeDevice);
    QObject keeper;
    QPointer<DevicePreset> kept;
    QObject::connect(request, &BasicRequest::finished, [&] {
        kept = request->preset();
        kept->setParent(&keeper);
    });
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(addressedPresetIdx(transport.queued.first()), PresetInfoList::ActiveIndex);
    transport.answer(transport.queued.first(), QByteArray(4, '\0'), image);
    TestSupport::drainDeferredDeletes();
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept->parent(), &keeper);
}

namespace {
// Changes nothing but the type id through the file block, so the import meets a full-length image
// whose type it does not support.
QByteArray withPresetType(const QByteArray &image, quint32 type)
{
    GenericBinaryFile file(image);
    file.fileBlock().setPresetTypeId(type);
    return file.data();
}
} // namespace

TEST_F(RetrievePresetRequestTest, AnImageThatCannotBeImportedFails)
{
    QStandardPaths::setTestModeEnabled(true);
    // The dump has a fixed name in the data folder: a home of its own keeps other suites under the same home away.
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Set before the dump path is worked out, because the path depends on HOME. The assertion on
    // the path stops the test before a dump could land outside the temporary folder.
    const EnvironmentGuard homeGuard("HOME", QFile::encodeName(home.path()));
    const QString dump
        = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath("preset_dump.bin");
    ASSERT_TRUE(dump.startsWith(home.path()));

    // Four images that cannot be imported: an empty one, ten filler bytes, a real image cut after
    // 59 bytes, and a complete one with type id 2000.
    const QByteArray broken[] = {QByteArray(), QByteArray(10, '\x5a'), image.left(59), withPresetType(image, 2000)};
    // The round without dumping comes first: once a dump exists, the check that there is no file
    // would fail.
    for (const bool dumping : {false, true}) {
        RetrievePresetRequest::dumpBinaryIfBroken = dumping;
        for (const QByteArray &bytes : broken) {
            log.clear();
            transport.queued.clear();
            auto *request = device.retrievePresetByIdx(Idx(0, false), V2DeviceCommandFactory::WholeDevice);
            RequestSpies spies(request);
            ASSERT_TRUE(transport.waitForQueued(1));
            transport.answer(transport.queued.first(), QByteArray(4, '\0'), bytes);
            ASSERT_EQ(spies.failed.count(), 1) << bytes.size();
            EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
            EXPECT_EQ(request->preset(), nullptr);
            EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to import the received preset:")));
            QFile file(dump);
            if (!dumping) {
                EXPECT_FALSE(file.exists());
                continue;
            }
            // The file has a fixed name, so each dump has to replace the one before. An empty
            // image still has to leave a file.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytes);
        }
    }
    // The log is cleared for each image, so this text stems from the last one, the image with type
    // id 2000.
    EXPECT_TRUE(log.contains(QStringLiteral("Preset has unsupported type id: 2000")));
}

// Here the preset goes out unsplit, so the payload equals the fixture's image byte for byte and
// the transport's progress of 0.25 is passed on unscaled.
TEST_F(SubmitPresetRequestTest, AWholePresetGoesToComponentZero)
{
    auto *request = device.submitPresetToPresetIdx(preset.get(), Idx(6, true));
    RequestSpies spies(request);
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand cmd = transport.queued.first();
    EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgPresetTransfer);
    EXPECT_TRUE(cmd.header->isBlockTransfer());
    EXPECT_EQ(cmd.componentId(), 0);
    EXPECT_EQ(addressedPresetIdx(cmd), Idx(6, true));
    EXPECT_EQ(cmd.payload, image);

    transport.progress(cmd, 0.25);
    ASSERT_EQ(spies.progressed.count(), 1);
    EXPECT_DOUBLE_EQ(spies.progressed.first().at(0).toDouble(), 0.25);
    transport.answer(cmd);
    EXPECT_EQ(spies.finished.count(), 1);
}

TEST_F(SubmitPresetRequestTest, PartsGoOneAfterAnotherEachToItsComponentOnceEveryMemberHasAnswered)
{
    preprocessor.nParts = 3;
    MemberDevice members(&transport, 2, &converter, &preprocessor);
    // Built directly instead of through a device call, so the test can check nParts and attach its
    // spies before it calls send.
    auto *request = new SubmitPresetRequest(&members, preset.get(), Idx(2, false));
    EXPECT_EQ(request->nParts(), 3);
    RequestSpies spies(request);
    request->send();
    for (int part = 0; part < 3; ++part) {
        // Answered commands remain in the queue, so the totals are 2, 4 and 6, and part 1 has its
        // two commands at places 2 and 3.
        ASSERT_TRUE(transport.waitForQueued(2 * part + 2)) << part;
        EXPECT_EQ(transport.queued.size(), 2 * part + 2);
        const DeviceCommand first = transport.queued.at(2 * part);
        const DeviceCommand second = transport.queued.at(2 * part + 1);
        for (const DeviceCommand &cmd : {first, second}) {
            EXPECT_EQ(cmd.componentId(), part);
            EXPECT_EQ(addressedPresetIdx(cmd), Idx(2, false));
            EXPECT_EQ(nameInImage(converter, cmd.payload), QStringLiteral("Part %1").arg(part));
        }
        transport.progress(first, 0.5);
        // One member's progress is enough to move the whole request: half of part 1 gives (1 +
        // 0.5) / 3 = 0.5.
        EXPECT_DOUBLE_EQ(spies.progressed.last().at(0).toDouble(), (part + 0.5) / 3);
        // The second member answers first, which shows that the wait for both does not depend on
        // their order.
        transport.answer(second);
        QCoreApplication::processEvents();
        EXPECT_EQ(transport.queued.size(), 2 * part + 2) << "the next part waits for every member";
        transport.answer(first);
    }
    EXPECT_EQ(spies.finished.count(), 1);
}

TEST_F(SubmitPresetRequestTest, APresetTheDeviceRefusesFailsAfterSendHasReturned)
{
    preprocessor.refuse = true;
    // Swaps in the refusing preprocessor. This has to precede the submit, as the refusal is
    // already logged when that call returns.
    device.init(DeviceData(tDeviceData()), &converter, &preprocessor, 1, DeviceDataExtension());
    auto *request = device.submitPresetToPresetIdx(preset.get(), Idx(1, false));
    EXPECT_FALSE(request->isPrepared());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("The preset needs 8 outputs")));
    RequestSpies spies(request);
    // No outcome yet: a caller needs the returned pointer to connect to the signals, so it would
    // miss a failure told within the call.
    EXPECT_EQ(spies.outcomes(), 0);
    ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(SubmitPresetRequestTest, APresetThatCannotBeConvertedFailsWithoutSending)
{
    // The unsupported type has to be found when the preset is converted for the upload. As with a
    // refusal, the failure arrives through the event loop and nothing is queued.
    preset->setPresetTypeId(2000);
    auto *request = device.submitPresetToPresetIdx(preset.get(), Idx(1, false));
    RequestSpies spies(request);
    ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Preset has unsupported type id: 2000")));
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(RenamePresetRequestTest, ReadsTheWholeDeviceAndWritesTheRenamedPresetBack)
{
    loadPresetList({Idx(0, false), Idx(3, true)});
    QSignalSpy listed(&device, &Device::retrievedPresetList);
    // The 1 is a place in the list and not a preset number: place 1 holds Idx(3, true), which both
    // the read and the write must address.
    auto *request = device.renamePreset(1, QStringLiteral("Main (Left) 2"));
    RequestSpies spies(request);
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand read = transport.queued.first();
    EXPECT_EQ(read.componentId(), V2DeviceCommandFactory::WholeDevice);
    EXPECT_TRUE(read.header->isRequest());
    EXPECT_EQ(addressedPresetIdx(read), Idx(3, true));

    transport.answer(read, QByteArray(4, '\0'), image);
    // The state moves on within the answer to the read, while the outcome stays open until the
    // write is answered too.
    EXPECT_EQ(request->state(), RenamePresetRequest::SendingRenamedPreset);
    ASSERT_TRUE(transport.waitForQueued(2));
    const DeviceCommand write = transport.queued.at(1);
    EXPECT_EQ(write.componentId(), 0);
    EXPECT_TRUE(write.header->isBlockTransfer());
    EXPECT_EQ(addressedPresetIdx(write), Idx(3, true));
    EXPECT_EQ(nameInImage(converter, write.payload), QStringLiteral("Main (Left) 2"));
    EXPECT_EQ(spies.outcomes(), 0);

    transport.answer(write);
    ASSERT_EQ(spies.finished.count(), 1);
    // The device reads its preset list again.
    ASSERT_TRUE(transport.waitForQueued(3));
    transport.answer(transport.queued.at(2), QByteArray(4, '\0'), QByteArray::fromHex("00000000"));
    EXPECT_EQ(listed.count(), 1);
}

// A device of several members (a device group) reads the preset from each of them and writes the renamed one back
// to each. The other members' read answers must not count as writes taken: the rename ends with the last member's
// write, and a member that refuses it fails the rename.
// A user preset's image holds the biquads of its crossover filters, designed against its base preset, which a preset
// read from the image lacks: renaming changes the name and keeps every other byte of the stored image.
TEST_F(RenamePresetRequestTest, KeepsEveryByteOfTheStoredPresetButItsName)
{
    // Creates the child just when it is missing, so the value lands in the child at place 0
    // whether or not the filter already had that tag.
    const auto put = [](TreeItem *item, QLatin1String tag, const QVariant &value) {
        if (item->childCountByXmlTag(tag) == 0)
            item->createChild(tag);
        item->child(tag, 0)->setDataFromVariant(value);
    };
    std::unique_ptr<DevicePreset> base(testConfigRepo().createEmptyPreset(AmplifierPresetType));
    base->setNOutputs(1);
    TreeItem *baseFilter = base->outputItem(0)->createChild(TuvTags::Filter);
    put(baseFilter, TuvTags::IsSpecial, true);
    put(baseFilter, TuvTags::MaxOrder, QStringLiteral("4"));
    std::unique_ptr<DevicePreset> user(testConfigRepo().createEmptyPreset(6501));
    user->setName(QStringLiteral("Original"));
    user->setNOutputs(1);
    auto *context = new UserPresetContext(user.get());
    // Hands the base over to the context. base must not be used after this line, so its filter is
    // set up before.
    context->setBasePreset(std::move(base));
    user->setContext(context);
    TreeItem *userFilter = user->outputItem(0)->createChild(TuvTags::Filter);
    put(userFilter, TuvTags::Filtertype, QStringLiteral("High Pass"));
    put(userFilter, TuvTags::Characteristic, QStringLiteral("Butterworth"));
    put(userFilter, TuvTags::Order, QStringLiteral("4"));
    put(userFilter, TuvTags::Frequency, 120.0);
    put(userFilter, TuvTags::Active, true);
    const QByteArray stored = converter.convertPresetToBinary(user.get());
    // The explicit length 9 takes in the closing zero byte, so the search matches the complete
    // eight-letter name and not the start of a longer one.
    const int nameAt = stored.indexOf(QByteArray("Original\0", 9));
    ASSERT_GE(nameAt, 0);

    loadPresetList({Idx(2, true)});
    auto *request = device.renamePreset(0, QStringLiteral("Renamed"));
    RequestSpies spies(request);
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.first(), QByteArray(4, '\0'), stored);
    ASSERT_TRUE(transport.waitForQueued(2));
    const QByteArray written = transport.queued.at(1).payload;

    QByteArray expected = stored;
    // The comparison treats the name as a field of 24 bytes: seven letters and 17 zero bytes.
    // Replacing the full width also wipes the last letter of the longer old name, and as the
    // length is unchanged, the bytes behind the field keep their places.
    expected.replace(nameAt, 24, QByteArray("Renamed").leftJustified(24, '\0'));
    EXPECT_EQ(written.toHex().toStdString(), expected.toHex().toStdString());
    EXPECT_EQ(nameInImage(converter, written), QStringLiteral("Renamed"));
}

TEST_F(RenamePresetRequestTest, ADeviceOfSeveralMembersEndsWithTheLastMembersWrite)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        // The places used below are fixed: 0 and 1 are the two reads, 2 and 3 the two writes.
        // Commands left from the first round would shift them.
        transport.queued.clear();
        MemberDevice members(&transport, 2, &converter, nullptr);
        auto *request = new RenamePresetRequest(&members, QStringLiteral("Renamed"), Idx(2, false));
        RequestSpies spies(request);
        request->send();
        ASSERT_TRUE(transport.waitForQueued(2));
        transport.answer(transport.queued.at(0), QByteArray(4, '\0'), image);
        transport.answer(transport.queued.at(1), QByteArray(4, '\0'), image);
        ASSERT_TRUE(transport.waitForQueued(4));
        for (const DeviceCommand &write : transport.queued.mid(2)) {
            EXPECT_TRUE(write.header->isBlockTransfer());
            EXPECT_EQ(nameInImage(converter, write.payload), QStringLiteral("Renamed"));
        }

        transport.answer(transport.queued.at(2));
        EXPECT_EQ(spies.outcomes(), 0) << "the second member has not taken the renamed preset yet";
        if (refused) {
            // The last member's refusal decides the outcome, although the first member has
            // accepted its write.
            transport.answerError(transport.queued.at(3), 5);
            EXPECT_EQ(spies.finished.count(), 0);
            ASSERT_EQ(spies.failed.count(), 1);
            EXPECT_EQ(spies.reason(), BasicRequest::RejectedByDevice);
        } else {
            transport.answer(transport.queued.at(3));
            EXPECT_EQ(spies.finished.count(), 1);
            EXPECT_EQ(request->state(), RenamePresetRequest::Done);
        }
        // Has to run while members still exists: it is local to the loop body, and the request was
        // given a pointer to it.
        TestSupport::drainDeferredDeletes();
    }
}

TEST_F(RenamePresetRequestTest, AnIllegalNameFailsBeforeAnythingIsSent)
{
    loadPresetList({Idx(0, false)});
    // An empty name, 23 letters, a slash, a leading blank and a plus sign are refused. Inner
    // blanks and parentheses are legal, as "Main (Left) 2" in the first rename test shows.
    for (const QString &name : {QString(), QStringLiteral("x").repeated(23), QStringLiteral("no/slash"),
                                QStringLiteral(" leading blank"), QStringLiteral("L+R")}) {
        auto *request = device.renamePreset(0, name);
        RequestSpies spies(request);
        // The failure has to come after the call has returned; QSignalSpy::wait would miss one
        // emitted earlier.
        ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs)) << name.toStdString();
        EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(RenamePresetRequestTest, AnImageThatCannotBeImportedEndsTheRename)
{
    auto *request = new RenamePresetRequest(&device, QStringLiteral("New"), Idx(0, false));
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.first(), QByteArray(4, '\0'), image.left(100));
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_EQ(request->state(), RenamePresetRequest::Failed);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to import the received preset:")));
    QCoreApplication::processEvents();
    // The single command is the read: without a preset to rename, no write may follow.
    EXPECT_EQ(transport.queued.size(), 1);
}

TEST_F(DevicePresetUploadTest, OverwritingTheActiveStoredPresetMakesItDirtyOnce)
{
    loadPresetList({Idx(0, false), Idx(1, false)});
    // Stored preset 1 becomes the active one and starts out clean. The spy is created afterwards,
    // so this change is not counted.
    device.setActivePreset(Idx(1, false), Idx(1, false), false);
    QSignalSpy changed(&device, &Device::activePresetPositionChanged);

    // Another position: the active preset stays clean.
    device.submitPreset(0, preset.get());
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.at(0));
    EXPECT_EQ(changed.count(), 0);

    // Both calls write to the same preset, once by its place in the list and once by its index.
    // The first finished write makes the active preset dirty; the second finds it dirty already,
    // hence a single signal.
    device.submitPreset(1, preset.get());
    device.submitPresetToIdx(preset.get(), Idx(1, false));
    ASSERT_TRUE(transport.waitForQueued(3));
    transport.answer(transport.queued.at(1));
    transport.answer(transport.queued.at(2));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toInt(), 1);
    EXPECT_TRUE(changed.first().at(1).toBool());
}

TEST_F(DevicePresetUploadTest, WritingTheActivePresetMakesItDirty)
{
    QSignalSpy changed(&device, &Device::activePresetPositionChanged);
    auto *request = device.submitActivePreset(preset.get(), false);
    EXPECT_EQ(request->cmdTimeout(), 2000);
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(addressedPresetIdx(transport.queued.first()), PresetInfoList::ActiveIndex);
    transport.answer(transport.queued.first());
    EXPECT_EQ(changed.count(), 1);

    // With true the write goes to Idx(255, true) instead of ActiveIndex. It is left unanswered,
    // since just its address is checked.
    device.submitActivePreset(preset.get(), true);
    ASSERT_TRUE(transport.waitForQueued(2));
    EXPECT_EQ(addressedPresetIdx(transport.queued.at(1)), Idx(255, true));
}

TEST_F(DevicePresetUploadTest, SubmitByNameWritesTheListedPresetOfThatName)
{
    loadPresetList({Idx(0, false), Idx(7, true)});
    // The lookup depends on presetListAnswer giving the entry with number 7 the name "P7".
    preset->setName(QStringLiteral("P7"));
    ASSERT_NE(device.submitPresetByName(preset.get()), nullptr);
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(addressedPresetIdx(transport.queued.first()), Idx(7, true));
}

TEST_F(DevicePresetUploadTest, NewPresetNumbersStayReservedUntilAListReadAfterTheirUploadEnds)
{
    loadPresetList({Idx(0, false)});
    // A number is reserved when the upload is created, before a list shows it, so the second call
    // passes over 1 and gets 2.
    auto *first = device.submitNewPreset(preset.get(), false);
    auto *second = device.submitNewPreset(preset.get(), false);
    EXPECT_EQ(first->presetIdx(), Idx(1, false));
    EXPECT_EQ(second->presetIdx(), Idx(2, false));
    ASSERT_TRUE(transport.waitForQueued(2));
    const DeviceCommand firstWrite = transport.queued.at(0);
    const DeviceCommand secondWrite = transport.queued.at(1);

    // The first upload fails; that ends it as well, and the list is read again.
    transport.answerError(firstWrite, DeviceError::OutOfResource);
    ASSERT_TRUE(transport.waitForQueued(3));
    EXPECT_EQ(transport.queued.at(2).header->msgType(), BasicHeader::MsgPresetList);
    transport.answer(transport.queued.at(2), QByteArray(4, '\0'), presetListAnswer({Idx(0, false)}));
    // Number 1 is free again; number 2 is still being written.
    EXPECT_EQ(device.scheduleNewPosOnDevice(false), 1);
    // The call above has reserved 1, and 2 belongs to the open upload, so this one gets 3. The
    // numbers 1 and 3 now have no upload whose end could free them.
    EXPECT_EQ(device.scheduleNewPosOnDevice(false), 3);

    transport.answer(secondWrite);
    ASSERT_TRUE(transport.waitForQueued(5));
    // The list read can be the last command or the one before it, so it is picked by message type
    // and not by a fixed place.
    const DeviceCommand listRead = transport.queued.last().header->msgType() == BasicHeader::MsgPresetList
        ? transport.queued.last()
        : transport.queued.at(transport.queued.size() - 2);
    // After this answer 0 and 2 are listed and 1 and 3 are reserved by hand, which leaves 4 as the
    // lowest free number.
    transport.answer(listRead, QByteArray(4, '\0'), presetListAnswer({Idx(0, false), Idx(2, false)}));
    // Numbers reserved by hand above stay; the second upload's number is listed now.
    EXPECT_EQ(device.scheduleNewPosOnDevice(false), 4);
}

} // namespace test_presettransferrequests
