/*
 * Answers a preset's questions about the project around it and tells listeners when those answers
 * change. A read is matched against fixed addresses first and then against the two measurement
 * tags, and each answer is fetched from the source at that moment, so nothing here can go stale.
 * The input list alone is not fetched but derived from the source's device type. Change signals
 * carry just an address, and whoever receives one reads the new value back through readValue.
 */
#include "zubpresetcontext.h"

#include "presetlogic/abstractzubcontextsource.h"
#include "presetlogic/amplifiercharacteristic.h"

#include <QDebug>

namespace {

const QLatin1String DeviceConfigurationColumn("device_configuration");
const QLatin1String DeviceTypeIdColumn("device_type_id");

} // namespace

ZubPresetContext::ZubPresetContext(const AbstractZubContextSource *source)
    : PresetContext(nullptr)
    , m_source(source)
{
    // Registered under these names so that the two types can also travel through queued signal
    // connections.
    qRegisterMetaType<QList<Zub::HardwareInput>>("QList<Zub::HardwareInput>");
    qRegisterMetaType<const AmplifierCharacteristic *>("const AmplifierCharacteristic*");
}

ZubPresetContext::~ZubPresetContext() = default;

TreeItemAddress ZubPresetContext::keyAddress(QLatin1String key)
{
    return TreeItemAddress {PresetContext::Tag, key};
}

QList<Zub::HardwareInput> ZubPresetContext::availableInputsForDeviceType(int deviceTypeId)
{
    using namespace Zub;
    // Built once: every check of a preset asks for them, and the caller gets a shared copy.
    static const QList<HardwareInput> quadInputs {
        User1, User2, UserSum, User3, User4, UserSum34, Analog1, Analog2, AnalogSum,   Analog3, Analog4, AnalogSum34,
        Aes1,  Aes2,  AesSum,  Aes3,  Aes4,  AesSum34,  Ultimo1, Ultimo2, UltimoSum12, Ultimo3, Ultimo4, UltimoSum34};
    static const QList<HardwareInput> userInput {User1};
    static const QList<HardwareInput> networkInputs {Analog1,     Analog2, AnalogSum, Ultimo1,     Ultimo2,
                                                     UltimoSum12, Ultimo3, Ultimo4,   UltimoSum34, Off};
    static const QList<HardwareInput> standardInputs {User1, User2, UserSum, Analog1, Analog2, AnalogSum,  AnalogDrc,
                                                      Aes1,  Aes2,  AesSum,  Ultimo1, Ultimo2, UltimoSum12};
    // A device type without a case of its own gets the standard list, so the result is never
    // empty. Type 134 is the narrowest, with User1 alone.
    switch (deviceTypeId) {
    case 154:
        return quadInputs;
    case 134:
        return userInput;
    case 64:
        return networkInputs;
    default:
        return standardInputs;
    }
}

QVariant ZubPresetContext::readValue(const TreeItemAddress &address) const
{
    if (address == keyAddress(DeviceTypeId))
        return QVariant(m_source->deviceTypeId());
    if (address == keyAddress(AvailableInputs))
        return QVariant::fromValue(availableInputsForDeviceType(m_source->deviceTypeId()));
    if (address == keyAddress(Characteristic))
        return QVariant::fromValue(m_source->amplifierCharacteristic());
    // Measurements are found by the last level alone; a missing one still gets the list's answer.
    if (address.lastTag() == MeasurementDelay)
        return QVariant(m_source->measurementDelay(address.lastIndex()));
    if (address.lastTag() == MeasurementVoltage)
        return QVariant(m_source->measurementVoltage(address.lastIndex()));
    return {};
}

bool ZubPresetContext::hasAddress(const TreeItemAddress &address) const
{
    const QString &tag = address.lastTag();
    if (tag == MeasurementDelay || tag == MeasurementVoltage)
        return m_source->hasMeasurement(address.lastIndex());
    if (tag == DeviceTypeId || tag == AvailableInputs || tag == Characteristic)
        return address.parent() == TreeItemAddress {PresetContext::Tag};
    return false;
}

void ZubPresetContext::notifyAmpCharacteristicChanged()
{
    // The signal carries no value, so the source must already return the new characteristic when
    // this is called.
    emit valueChanged(keyAddress(Characteristic));
}

void ZubPresetContext::onProjectSettingChanged(const QString &column)
{
    qDebug() << "Column" << column << "has changed";
    if (column == DeviceConfigurationColumn) {
        emit valueChanged(keyAddress(AvailableInputs));
    } else if (column == DeviceTypeIdColumn) {
        // The inputs are derived from the device type, so both addresses are announced. A listener
        // that watches the inputs alone would otherwise go on showing the previous type's list.
        emit valueChanged(keyAddress(DeviceTypeId));
        emit valueChanged(keyAddress(AvailableInputs));
    }
}
