/*
 * Checks how project amplifiers are bound to connected devices and how the state of each binding
 * is worked out from the link, the type, the name and the active preset. The tests go through the
 * mapper directly or through the Identify Device dialog, and apply data in either direction: the
 * device's settings to the project, or the project's to the device. What is sent to the simulated
 * amplifier arrives later, so tests wait for the device to report the new values. Several tests
 * prove that nothing was sent, by reading the device again or by waiting in vain for a change.
 */
#include "comm/activepresetidrequest.h"
#include "comm/retrievedevicedatarequest.h"
#include "system/model/deviceobject.h"
#include "system/window/identifydevicedialog.h"

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "communication/projectdevicefixture.h"
#include "connecteddevicefixture.h"
#include "support/dialoganswerer.h"
#include "support/logcapture.h"
#include "support/scripteduserprompt.h"
#include "support/showntext.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

class DeviceMapperTest : public ConnectedDeviceFixture
{
protected:
    // A project amplifier; uniqueId 0 binds it to nothing.
    DeviceObject *addAmplifier(const QString &name, quint32 uniqueId, int type = 128,
                               PresetInfoList::Index preset = PresetInfoList::ActiveIndex)
    {
        // A refused amplifier has a negative id and gives null, which the tests check before they
        // go on.
        const int id = devices()->addDspAmplifier(type, uniqueId, name, preset);
        return id < 0 ? nullptr : devices()->deviceObject(devices()->rowById(id));
    }

    // Applies the project amplifier to the device through Identify Device's OK; the texts of the boxes it showed.
    QStringList applyThroughIdentify(DeviceObject *object, DirectlyConnectedDevice *device)
    {
        IdentifyDeviceDialog dialog(connected.get(), object);
        // The dialog is expected to have chosen the device itself; without a selection OK would
        // have nothing to apply to.
        EXPECT_EQ(dialog.selectedDevice(), device);
        // Must exist before the click: it answers the message boxes that come up while OK is
        // handled, and keeps their texts.
        DialogAnswerer answerer;
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        QStringList texts;
        for (const auto &box : answerer.shown)
            texts << box.text;
        return texts;
    }
};

// One way in which a bound project amplifier can differ from its device, with the state that
// should follow.
struct StateCase
{
    const char *label;
    // What differs from the connected device: the type, the name or the active preset.
    int type;
    bool otherName;
    bool otherPreset;
    DeviceMapper::MappingState state;
};

// Every row but the first differs in a single property, so a comparison left out of the mapper
// fails under its own label.
const StateCase stateCases[] = {
    {"AllAgree", 128, false, false, DeviceMapper::Online},
    {"OtherType", 130, false, false, DeviceMapper::ConflictingData},
    {"OtherName", 128, true, false, DeviceMapper::ConflictingData},
    {"OtherPreset", 128, false, true, DeviceMapper::ConflictingData},
};

TEST_F(DeviceMapperTest, StatesOfProjectAmplifiers)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    DeviceObject *unbound = addAmplifier("Unbound", 0);
    DeviceObject *unknown = addAmplifier("Unknown", 0x1234);
    // Created with the id of the simulated device, the amplifier counts as bound at once; no
    // mapping call is needed.
    DeviceObject *bound = addAmplifier(device->name(), SimulatedId);
    ASSERT_TRUE(unbound && unknown && bound);
    // No id at all means not connected. An id that no connected device has, such as 0x1234, means
    // offline.
    EXPECT_EQ(mapper->stateForDevice(unbound), DeviceMapper::NotConnected);
    EXPECT_EQ(mapper->stateForDevice(unknown), DeviceMapper::Offline);
    EXPECT_TRUE(mapper->hasUnmappedDeviceOfType(128) == false);
    EXPECT_EQ(mapper->devForObject(bound), device);
    EXPECT_EQ(mapper->objectForDevice(device), bound);

    const PresetInfoList::Index active = DeviceMapper::activePresetIndexOf(device);
    // Always another number than the active one: 1 becomes 2, and any other becomes 1.
    const PresetInfoList::Index other(active.number == 1 ? 2 : 1, false);
    for (const StateCase &c : stateCases) {
        bound->set("dsp.device_type_id", c.type);
        // A space at the end is enough for a conflict, so the names are compared exactly.
        bound->set("name", c.otherName ? device->name() + " " : device->name());
        bound->setActivePresetIndex(c.otherPreset ? other : active);
        EXPECT_EQ(mapper->stateForDevice(bound), c.state) << c.label;
    }

    // The last case left another preset behind. With everything in agreement again, the offline
    // state below can come only from the lost link.
    bound->set("dsp.device_type_id", 128);
    bound->set("name", device->name());
    bound->setActivePresetIndex(active);
    QSignalSpy states(mapper.get(), &DeviceMapper::deviceStateChanged);
    unplug();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device->isOnline(); }, Wait_ms));
    EXPECT_EQ(mapper->stateForDevice(bound), DeviceMapper::Offline);
    bool announced = false;
    // The unplugging may be signalled for more than one object, so the whole list is searched for
    // the bound one.
    for (const auto &args : states)
        announced = announced || qvariant_cast<QObject *>(args.at(0)) == bound;
    EXPECT_TRUE(announced);
}

TEST_F(DeviceMapperTest, AMapperMadeAfterTheDeviceWasFoundKnowsIt)
{
    // The designer opens after the amplifier was found: its binding is online, not offline, and Identify sees it.
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // The device reports its active preset some time after it was found. An amplifier created
    // before that would not have the right preset and would not be online.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->activePresetPosition() >= 0; }, Wait_ms));
    DeviceObject *bound = addAmplifier(device->name(), SimulatedId, 128, DeviceMapper::activePresetIndexOf(device));
    ASSERT_NE(bound, nullptr);

    // This mapper missed the announcement and has to take the devices already found from the
    // manager.
    DeviceMapper late(deviceManager.get(), manager.get());
    EXPECT_EQ(late.knownDevices(), QList<DirectlyConnectedDevice *> {device});
    EXPECT_EQ(late.devForObject(bound), device);
    EXPECT_EQ(late.stateForDevice(bound), DeviceMapper::Online);
    EXPECT_FALSE(late.hasUnmappedDeviceOfType(128));
    // A null value clears the binding, which makes the device free for another amplifier of its
    // type.
    bound->set("dsp.unique_id", QVariant(QVariant::LongLong));
    EXPECT_TRUE(late.hasUnmappedDeviceOfType(128));

    // Announced again (its preset list read once more), it is still listed once and its changes still signal.
    emit deviceManager->deviceInitialized(device);
    EXPECT_EQ(late.knownDevices().size(), 1);
    // Writing the id back restores the binding; the mapper matches by id and needs no call for it.
    bound->set("dsp.unique_id", qint64(SimulatedId));
    QSignalSpy states(&late, &DeviceMapper::deviceStateChanged);
    unplug();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device->isOnline(); }, Wait_ms));
    EXPECT_EQ(late.stateForDevice(bound), DeviceMapper::Offline);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().at(0).value<DeviceObject *>(), bound);
}

TEST_F(DeviceMapperTest, DeviceToProjectTakesNameAndActivePreset)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // The name and the preset differ from those of the device on purpose, so the checks below show
    // that both were taken over.
    DeviceObject *object = addAmplifier("Stage Left", 0, 128, PresetInfoList::Index(7, true));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(mapper->hasUnmappedDeviceOfType(128));
    // Type 130 has no free device although one of type 128 is connected.
    EXPECT_FALSE(mapper->hasUnmappedDeviceOfType(130));
    QSignalSpy states(mapper.get(), &DeviceMapper::deviceStateChanged);
    mapper->mapDeviceToObject(device, object, DeviceMapper::DeviceToProject);
    EXPECT_EQ(object->name(), device->name());
    EXPECT_EQ(object->activePresetIndex(), DeviceMapper::activePresetIndexOf(device));
    EXPECT_EQ(object->uniqueId(), int(SimulatedId));
    EXPECT_EQ(mapper->stateForDevice(object), DeviceMapper::Online);
    EXPECT_FALSE(mapper->hasUnmappedDeviceOfType(128));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last().at(0).value<DeviceObject *>(), object);
    // The binding is project data.
    ASSERT_TRUE(devices()->flushPendingSaves());
    EXPECT_EQ(stored("SELECT unique_id FROM dsp WHERE id=" + QString::number(object->dspId())).toLongLong(),
              qint64(SimulatedId));
}

TEST_F(DeviceMapperTest, ProjectToDeviceSendsNameAndRecallsThePreset)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    const PresetInfoList presets = device->presetInfoList();
    ASSERT_GE(presets.size(), 2);
    // The preset the device does not run now.
    const int wanted = device->activePresetPosition() == 1 ? 0 : 1;
    // The project stores a preset by its index and the device reports a position in its list;
    // presetIdx() leads from the one to the other.
    DeviceObject *object = addAmplifier("Stage Left", 0, 128, PresetInfoList::Index(presets.presetIdx(wanted)));
    ASSERT_NE(object, nullptr);
    mapper->mapDeviceToObject(device, object, DeviceMapper::ProjectToDevice);
    // Name and preset are sent separately and each takes effect in its own time, so both are
    // awaited together.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return device->name() == "Stage Left" && device->activePresetPosition() == wanted; }, Wait_ms))
        << device->name().toStdString() << " " << device->activePresetPosition();
    EXPECT_EQ(object->name(), "Stage Left");
    EXPECT_EQ(mapper->stateForDevice(object), DeviceMapper::Online);
}

// The project applied to the device (Identify Device) while a DDD upload still writes to it: a device record made from
// what the device held before would go behind the upload's identity and put the old one (its vendor id among it)
// back, and a preset recalled by its place in the list before the upload would be another one. Nothing is sent then,
// and the user is told so.
TEST_F(DeviceMapperTest, IdentifyWhileAnUploadRunsSendsNothingAndSaysWhy)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    const QString before = device->name();
    // The device must not have this vendor id beforehand; only then does finding it at the end
    // prove that the upload's identity was kept.
    ASSERT_NE(device->deviceData().vendorId(), QelTypes::VendorId(3));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString ddd = folder.filePath(QStringLiteral("upload.ddd"));
    ASSERT_TRUE(ProjectDevice::exportDdd(ddd, {"Main", "Delay"}, int(device->typeId())));
    DeviceObject *object = addAmplifier("Stage Left", 0, int(device->typeId()));
    ASSERT_NE(object, nullptr);

    ScriptedUserPrompt prompt;
    // Answers the one question asked when the upload starts.
    prompt.answers = {true};
    QWidget window;
    QPointer<ProjectDeviceUploader> uploader = ProjectDevice::startDddUpload(ddd, device, &window);
    // The uploader exists as long as the upload runs. The pointer is checked here and followed
    // below, where it turns null at the end.
    ASSERT_FALSE(uploader.isNull());
    const QStringList shown = applyThroughIdentify(object, device);
    // One box only: the refusal covers the name and the preset together.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains("an upload to \"" + before + "\" is still running"))
        << shown.first().toStdString();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return uploader.isNull(); }, Wait_ms));
    // Reads the data from the device again, so that the checks look at what it holds and not at
    // what was known before the upload.
    QSignalSpy reloaded(device->reloadDeviceData(), &BasicRequest::finished);
    ASSERT_TRUE(reloaded.wait(Wait_ms));
    EXPECT_EQ(device->deviceData().vendorId(), QelTypes::VendorId(3));
    // The name is still the old one, so "Stage Left" did not reach the device, and the presets are
    // those of the upload.
    EXPECT_EQ(device->name(), before);
    EXPECT_EQ(device->presetInfoList().names(), QStringList({"Main", "Delay"}));
}

// Takes each name that the device cannot hold through both ways of applying the project: the
// mapper alone, which logs it, and the dialog, which tells the user.
class InvalidNameTest : public DeviceMapperTest, public ::testing::WithParamInterface<QString>
{
};

TEST_P(InvalidNameTest, IsNotSentAndIsLogged)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    const QString before = device->name();
    const QString name = GetParam();
    DeviceObject *object = addAmplifier(name, 0);
    ASSERT_NE(object, nullptr);
    QSignalSpy data(device, &Device::deviceDataChanged);
    LogCapture log;
    mapper->mapDeviceToObject(device, object, DeviceMapper::ProjectToDevice);
    EXPECT_TRUE(log.contains(QtWarningMsg, name + " is not a valid device name"))
        << log.texts().join('\n').toStdString();
    // Nothing can signal that nothing was sent, so the test waits the full 1.5 seconds for a
    // change that must not come.
    EXPECT_FALSE(data.wait(1500));
    EXPECT_EQ(device->name(), before);
    // The binding itself was made. The names differ, so the state is a conflict and not offline.
    EXPECT_EQ(mapper->stateForDevice(object), DeviceMapper::ConflictingData);
}

// Applying the project to the device through the identify dialog: the name the device cannot take is not sent, and
// the user is told so instead of finding the device under its old name.
TEST_P(InvalidNameTest, IdentifyTellsThatTheDeviceKeepsItsName)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    const QString before = device->name();
    const QString name = GetParam();
    DeviceObject *object = addAmplifier(name, 0);
    ASSERT_NE(object, nullptr);
    const QStringList shown = applyThroughIdentify(object, device);
    ASSERT_EQ(shown.size(), 1);
    // The box must name both the refused name and the one the device keeps, so the user can tell
    // which is in force.
    EXPECT_TRUE(shown.first().contains(name)) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(before)) << shown.first().toStdString();
    EXPECT_EQ(device->name(), before);
}

// Too long for the device, or with characters it would store as question marks.
INSTANTIATE_TEST_SUITE_P(Names, InvalidNameTest,
                         ::testing::Values(QString(40, QLatin1Char('x')),
                                           QStringLiteral("\u0421\u0446\u0435\u043d\u0430 1")));

TEST_F(DeviceMapperTest, OnlyTheWatchedKeysSignal)
{
    DeviceObject *object = addAmplifier("Amp", 0);
    ASSERT_NE(object, nullptr);
    QSignalSpy states(mapper.get(), &DeviceMapper::deviceStateChanged);
    // Emitted by hand, with no value changed, so only the filter on the keys decides: four watched
    // keys give four signals.
    for (const char *key : {"name", "dsp.unique_id", "dsp.active_preset_id", "dsp.device_type_id"})
        emit object->somethingChanged(key);
    EXPECT_EQ(states.count(), 4);
    // The count must stay at 4, since none of these keys has a part in the state.
    for (const char *key : {"dsp.id", "calc.warnings", "category", "preset.xml"})
        emit object->somethingChanged(key);
    EXPECT_EQ(states.count(), 4);
    // A real rename reaches the signal, once per change, also after the model was reloaded.
    devices()->reload();
    object = devices()->deviceObject(devices()->rowById(object->myId()));
    states.clear();
    object->set("name", "Renamed");
    // Exactly one signal: a mapper that connected to the object a second time during the reload
    // would give two.
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).value<DeviceObject *>(), object);
}

TEST_F(DeviceMapperTest, IdentifyOffersFreeDevicesOfTheTypeAndBindsTheChosenOne)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    DeviceObject *otherType = addAmplifier("Other", 0, 130);
    // The device has no preset of index 77, and the blanks around the name make it differ from the
    // device's name while it still reads the same.
    DeviceObject *object = addAmplifier("  " + device->name() + " ", 0, 128, PresetInfoList::Index(77, true));
    ASSERT_TRUE(otherType && object);

    // The connected device is of type 128, so for an amplifier of type 130 the list is empty.
    EXPECT_EQ(IdentifyDeviceDialog(connected.get(), otherType).table()->model()->rowCount(), 0);

    IdentifyDeviceDialog dialog(connected.get(), object);
    EXPECT_EQ(dialog.windowTitle(), "Identify Device");
    ASSERT_EQ(dialog.table()->model()->rowCount(), 1);
    EXPECT_EQ(dialog.selectedDevice(), device);
    QPushButton *ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.projectNameText(), object->name());
    EXPECT_EQ(dialog.deviceNameText(), device->name());
    const PresetInfoList presets = device->presetInfoList();
    const int position = device->activePresetPosition();
    // Nobody has waited for the active preset here, so the position may still be negative; the
    // dialog then has to show the placeholder.
    EXPECT_EQ(dialog.devicePresetText(),
              position >= 0 && position < presets.size() ? presets.name(position) : QString("-- unknown --"));
    // The device has no preset of the project's index.
    EXPECT_EQ(dialog.projectPresetText(), "");

    // Without a selection there is no device to apply to and OK is disabled, but the box keeps the
    // name of the device shown last.
    dialog.table()->selectionModel()->clearSelection();
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.selectedDevice(), nullptr);
    EXPECT_EQ(dialog.deviceNameText(), device->name());

    dialog.table()->selectRow(0);
    // Turns the direction round: the project now takes the settings of the device, and the blanks
    // around its name go with the old name.
    dialog.takeFromDeviceButton()->setChecked(true);
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(object->name(), device->name());
    EXPECT_EQ(mapper->stateForDevice(object), DeviceMapper::Online);
}

// The project's and the device's names are shown as they are, also when they read as markup.
TEST_F(DeviceMapperTest, IdentifyShowsNamesThatReadAsMarkupAsTheyAre)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    const QString deviceName = QStringLiteral("<b>Amp</b> & <A>");
    // A name the device can take gives a request; null would mean that it was refused before
    // sending.
    ASSERT_NE(device->submitName(deviceName), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->name() == deviceName; }, Wait_ms));
    // Read as markup, the image would leave none of its text in the label, so the whole name could
    // not be found.
    const QString projectName = QStringLiteral("Zone <A> <img src=\"/nonexistent/x.png\">");
    DeviceObject *object = addAmplifier(projectName, 0);
    ASSERT_NE(object, nullptr);

    IdentifyDeviceDialog dialog(connected.get(), object);
    ASSERT_EQ(dialog.selectedDevice(), device);
    QStringList shown;
    // Collects what each label displays. The list is searched for complete texts, so a name that
    // lost its tags or its ampersand does not match.
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        shown << TestSupport::shownText(label);
    EXPECT_TRUE(shown.contains(projectName)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(deviceName)) << shown.join(" | ").toStdString();
}

TEST_F(DeviceMapperTest, IdentifyLeavesOutDevicesBoundToAnotherProjectDevice)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    DeviceObject *bound = addAmplifier("Bound", SimulatedId);
    DeviceObject *free = addAmplifier("Free", 0);
    ASSERT_TRUE(bound && free);
    // For the unbound amplifier the device is taken and the list is empty. The amplifier that
    // holds the device may still choose it again.
    EXPECT_EQ(IdentifyDeviceDialog(connected.get(), free).table()->model()->rowCount(), 0);
    EXPECT_EQ(IdentifyDeviceDialog(connected.get(), bound).table()->model()->rowCount(), 1);
    EXPECT_FALSE(mapper->hasUnmappedDeviceOfType(128));
}

// The selected amplifier restarts while the dialog is open (a power cycle, a firmware update) and comes back with its
// name reset and its start-up preset running: the box of the selected device shows what it has now, as the table
// does, since "Take settings from actual device" takes those.
TEST_F(DeviceMapperTest, IdentifyShowsTheSelectedDeviceAsItComesBack)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->activePresetPosition() >= 0; }, Wait_ms));
    const QString resetName = device->name();
    const int startup = device->activePresetPosition();
    // A preset other than the start-up one, so that its return after the restart can be seen in
    // the dialog.
    const int other = startup == 1 ? 0 : 1;
    ASSERT_NE(device->submitName(QStringLiteral("Stage Left")), nullptr);
    device->recallPreset(other, false);
    // The dialog must open on the changed values; otherwise the later texts could be right without
    // any update.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return device->name() == "Stage Left" && device->activePresetPosition() == other; }, Wait_ms));
    DeviceObject *object = addAmplifier("Stage Left", 0);
    ASSERT_NE(object, nullptr);
    IdentifyDeviceDialog dialog(connected.get(), object);
    ASSERT_EQ(dialog.selectedDevice(), device);
    const PresetInfoList presets = device->presetInfoList();
    ASSERT_EQ(dialog.deviceNameText(), "Stage Left");
    ASSERT_EQ(dialog.devicePresetText(), presets.name(other));

    // The loss of the link has to be noticed before the simulator restarts, so that the device
    // comes back as a reconnected one. The new simulator starts with its own name and start-up
    // preset.
    unplug();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device->isOnline(); }, Wait_ms));
    simulator.stop();
    ASSERT_NO_FATAL_FAILURE(startSimulator());
    plugIn();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->isOnline() && device->activePresetPosition() == startup; },
                                       Wait_ms));
    // Confirms that the restart reset the name; only then do the checks of the dialog mean
    // anything.
    ASSERT_EQ(device->name(), resetName);
    EXPECT_EQ(dialog.selectedDevice(), device);
    EXPECT_EQ(dialog.deviceNameText().toStdString(), resetName.toStdString());
    EXPECT_EQ(dialog.devicePresetText().toStdString(), presets.name(startup).toStdString());
}

// The amplifier chosen to take the project's settings has been unplugged, before the dialog opened or while it was
// open, and another amplifier has taken its serial line: the binding may stay, but the project's name and preset must
// not reach that other amplifier, and the user is told that nothing was applied.
class IdentifyGoneDeviceTest : public DeviceMapperTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(IdentifyGoneDeviceTest, ApplyingToADeviceThatWentSendsNothingAndSaysWhy)
{
    const bool wentWhileOpen = GetParam();
    constexpr quint32 OtherId = 0x51A70002;
    startSimulator();
    DirectlyConnectedDevice *gone = waitForDevice();
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return gone->activePresetPosition() >= 0; }, Wait_ms));
    const PresetInfoList presets = gone->presetInfoList();
    ASSERT_GE(presets.size(), 2);
    const int running = gone->activePresetPosition();
    // A preset that is not running, so that a recall sent by mistake would show on the device.
    const int wanted = running == 1 ? 0 : 1;
    const QString before = gone->name();
    DeviceObject *object = addAmplifier("Stage Left", 0, 128, PresetInfoList::Index(presets.presetIdx(wanted)));
    ASSERT_NE(object, nullptr);

    std::unique_ptr<IdentifyDeviceDialog> dialog;
    // Puts another amplifier on the same serial line: the simulator gets a new id while it is
    // unplugged and is then found as a new device. Waiting for the offline state first makes sure
    // that the old one was seen to go.
    const auto swapAmplifier = [&] {
        unplug();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !gone->isOnline(); }, Wait_ms));
        // The id is written in base 16 without a prefix, here "51a70002".
        ASSERT_TRUE(simulator.command(QStringLiteral("uniqueid %1").arg(OtherId, 0, 16)))
            << simulator.errorString().toStdString();
        plugIn();
        // The old device keeps row 0 and the new one gets row 1. The count is checked first,
        // because deviceForRow(1) is null while there is only one row.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return connected->rowCount() == 2 && connected->deviceForRow(1)->isOnline(); }, Wait_ms));
    };
    // The two orders test different moments: a device lost under an open dialog, and one already
    // offline when the dialog lists it.
    if (wentWhileOpen) {
        dialog = std::make_unique<IdentifyDeviceDialog>(connected.get(), object);
        ASSERT_EQ(dialog->selectedDevice(), gone);
        ASSERT_NO_FATAL_FAILURE(swapAmplifier());
    } else {
        ASSERT_NO_FATAL_FAILURE(swapAmplifier());
        dialog = std::make_unique<IdentifyDeviceDialog>(connected.get(), object);
        // The dialog now has more than one device to choose from, so the row of the lost one is
        // looked up by its pointer and selected.
        for (int row = 0; row < dialog->table()->model()->rowCount(); ++row) {
            if (qvariant_cast<DirectlyConnectedDevice *>(dialog->table()->model()->index(row, 0).data(Qt::UserRole))
                == gone)
                dialog->table()->selectRow(row);
        }
    }
    ASSERT_EQ(dialog->selectedDevice(), gone);
    DirectlyConnectedDevice *other = connected->deviceForRow(1);
    ASSERT_EQ(other->uniqueId(), OtherId);
    // Both amplifiers have the same name, so the name cannot tell them apart; the comparison after
    // the click shows whether "Stage Left" reached the wrong one.
    ASSERT_EQ(other->name(), before);

    DialogAnswerer answerer;
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Exactly one box, which also stands for the preset that was not recalled.
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.at(0).title, QStringLiteral("Identify Device"));
    EXPECT_EQ(answerer.shown.at(0).text,
              QStringLiteral("The project settings were not applied: \"%1\" is no longer connected. Nothing was "
                             "sent to it.")
                  .arg(before));
    // The binding names the lost device and not the one now on its line, so the amplifier is
    // offline until that device comes back.
    EXPECT_EQ(mapper->devForObject(object), gone);
    EXPECT_EQ(mapper->stateForDevice(object), DeviceMapper::Offline);

    // What the amplifier now on the line reports to reads of its own, which follow anything sent before.
    QSignalSpy readDone(other->reloadDeviceData(), &BasicRequest::finished);
    ActivePresetIdRequest *preset = other->sendActivePresetIdRequest();
    std::optional<PresetInfoList::Index> active;
    // The request is also the context of the connection, so the lambda is no longer called once
    // the request is gone. The optional stays empty until the answer has arrived.
    QObject::connect(preset, &BasicRequest::finished, preset, [&] { active = preset->activePresetIdx(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !readDone.isEmpty() && active; }, Wait_ms));
    EXPECT_EQ(other->name().toStdString(), before.toStdString());
    // Still the preset that ran before, not the wanted one, so no recall went out.
    EXPECT_EQ(*active, PresetInfoList::Index(presets.presetIdx(running)));
}

// The names replace the default numbering of the cases. GoogleTest accepts only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(WhenItWent, IdentifyGoneDeviceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("WhileTheDialogWasOpen")
                                               : std::string("BeforeTheDialogOpened");
                         });

} // namespace
