/*
 * Builds simulated amplifiers from a device-data record kept between builds. The setters and
 * buildDeviceFromDb change that record, and buildDevice passes it to a new device together with
 * the default live preset of the device type. A build from a project therefore fills the record
 * first, then builds, and only then installs the project's presets, input choice and model
 * identity on the finished device. What one project build writes to the record is the starting
 * point of the next build.
 */
#include "communication/zubmockdevicefactory.h"

#include "comm/deviceextensionblocks.h"
#include "communication/zubmockdevice.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/demodevicesingletontable.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QDebug>

namespace {
constexpr quint16 DefaultDeviceTypeId = 132;
constexpr quint16 DefaultSerial = 12345;
constexpr quint8 NoStartupPreset = 255;
// Hardware feature bits of the demo-device options, and the bit every device built from a project carries.
constexpr int Analog2FeatureBit = 0;
constexpr int AesFeatureBit = 1;
constexpr int DanteFeatureBit = 2;
constexpr int ProjectFeatureBit = 3;
constexpr int NotSetVendor = 255;
} // namespace

ZubMockDeviceFactory::ZubMockDeviceFactory(const ZUBDeviceConfigRepo *repo)
    : m_repo(repo)
{
    tDeviceData record;
    record.setTypeId(DefaultDeviceTypeId);
    record.setFirmwareVersion(FirmwareVersionNumber(0, 9, 10, 0));
    record.setSerial(DefaultSerial);
    record.setStartupPreset(NoStartupPreset);
    record.setName(QStringLiteral("Mock Device"));
    record.setVendorId(QelTypes::VendorId(1));
    m_deviceData = DeviceData(record);
}

void ZubMockDeviceFactory::setVendorId(QelTypes::VendorId id)
{
    m_deviceData.setVendorId(id);
}

void ZubMockDeviceFactory::setDeviceTypeId(quint16 typeId)
{
    m_deviceData.data().setTypeId(typeId);
}

void ZubMockDeviceFactory::setHardwareFeatures(quint32 features)
{
    m_deviceData.data().setFeatures(features);
}

void ZubMockDeviceFactory::setName(const QString &name)
{
    // The record would keep '?' for any other character.
    if (!DeviceData::isLatin1Name(name))
        throw IllegalDeviceName(name);
    m_deviceData.setName(name);
}

void ZubMockDeviceFactory::setFirmwareVersion(const FirmwareVersionNumber &version)
{
    m_deviceData.data().setFirmwareVersion(version);
}

std::unique_ptr<ZubMockDevice> ZubMockDeviceFactory::buildDevice() const
{
    const int typeId = m_deviceData.typeId();
    // Looked up before the device is made, so a type without a default preset throws with nothing
    // built.
    const PresetDescription *description = m_repo->defaultDescriptionByDeviceId(typeId);
    if (!description)
        throw ConfigurationError(QStringLiteral("No default preset for device type %1").arg(typeId));
    auto device
        = std::make_unique<ZubMockDevice>(m_deviceData, m_repo->binaryConverter(), m_repo->presetPreprocessor(typeId));
    device->setAnswerDelay(AnswerDelay_ms);
    DevicePreset live(description);
    // The description gives the preset its structure; the type id is set separately, from the same
    // device type.
    live.setPresetTypeId(m_repo->defaultPresetIdByDeviceId(typeId));
    device->setLivePreset(&live);
    return device;
}

std::unique_ptr<ZubMockDevice> ZubMockDeviceFactory::buildDeviceFromDb(const DbManager *db)
{
    const DemoDeviceSingletonTable *table = db->demoDevices();
    const ProjectSettings *settings = db->projectSettings();
    // The bit stays in the record, so a later plain buildDevice carries it too.
    m_deviceData.setFeature(ProjectFeatureBit, true);
    // Without a demo-device row the name and the option bits keep the values the record already
    // has.
    if (table) {
        m_deviceData.setFeature(Analog2FeatureBit, table->hasAnalog2());
        m_deviceData.setFeature(AesFeatureBit, table->hasAes());
        m_deviceData.setFeature(DanteFeatureBit, table->hasDante());
        const QString name = table->name();
        // Stored in Latin-1, any other character would show as '?'.
        if (DeviceData::isStorableName(name))
            m_deviceData.setName(name);
    }
    // Unlike the device type, the vendor is always overwritten: without settings or model columns
    // it becomes 255. A stored 7 is kept, while 300 or -1 falls outside 0 to 255 and becomes 255
    // as well.
    int vendor = NotSetVendor;
    if (settings) {
        setDeviceTypeId(quint16(settings->deviceTypeId()));
        if (settings->hasModelColumns) {
            const int stored = settings->vendorId();
            vendor = stored >= 0 && stored <= 255 ? stored : NotSetVendor;
        }
    }
    setVendorId(QelTypes::VendorId(vendor));
    // The record must be complete here, since the device copies it. If this throws, the record
    // keeps the project's identity.
    std::unique_ptr<ZubMockDevice> device = buildDevice();
    tryInstallProjectOnDevice(device.get(), db);
    return device;
}

void ZubMockDeviceFactory::tryInstallProjectOnDevice(ZubMockDevice *device, const DbManager *db) const
{
    const PresetListSqlModel *model = db->presetListModel();
    // Leaving here skips the recall, the input choice and the model identity too, so the device
    // stays as buildDevice left it.
    if (!model || !model->allPresetsOkay()) {
        qCritical().noquote() << "Project file used for MockDevice" << db->fnam() << "contains broken presets. Ignoring.";
        return;
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        const std::unique_ptr<DevicePreset> preset = model->preset(row, true);
        // The loop stops at the first failure instead of skipping the row. addPreset takes the
        // lowest free number, so if row 2 were skipped, row 3 would be stored as preset 2. Rows
        // stored before the failure remain, and the requests below are still sent.
        if (!preset || !device->addPreset(preset.get(), false)) {
            qCritical().noquote() << "Project file used for MockDevice" << db->fnam() << ": preset" << row
                                  << "cannot be stored on the device.";
            break;
        }
    }
    // Has to follow the loop, because preset 0 is the project's first row, stored there on a
    // device that had no presets.
    device->recallPreset(0, false);
    device->submitDeviceDataExtension(Zub::inputBlock(Zub::UserInputAnalog));
    const ProjectSettings *settings = db->projectSettings();
    if (settings && settings->hasModelColumns) {
        // Stored in Latin-1, any other character would show as '?'; without a name the type is shown.
        const QString modelName = settings->modelName();
        // The model id is sent even when the name is dropped.
        device->submitDeviceDataExtension(
            makeModelBlock(DeviceData::isLatin1Name(modelName) ? modelName : QString(), quint16(settings->modelId())));
    }
}
