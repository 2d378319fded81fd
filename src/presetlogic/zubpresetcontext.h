#pragma once

#include "preset/presetcontext.h"
#include "presetlogic/zubhardwareinput.h"

#include <QLatin1String>
#include <QList>

class AbstractZubContextSource;

// The context of a developer project's amplifier presets: the project's device type, the inputs that device type
// offers, the project's amplifier characteristic and the delay and voltage of each measurement, all under "context".
// It keeps nothing of its own: every read asks the project. The project tells it of changes of its settings and of
// its characteristic, and it announces the affected context addresses.
class ZubPresetContext : public PresetContext
{
    Q_OBJECT

public:
    // context[0]/device-type-id[0]: int.
    static constexpr QLatin1String DeviceTypeId = QLatin1String("device-type-id", 14);
    // context[0]/available-inputs[0]: QList<Zub::HardwareInput>.
    static constexpr QLatin1String AvailableInputs = QLatin1String("available-inputs", 16);
    // context[0]/amplifier-characteristic[0]: const AmplifierCharacteristic*.
    static constexpr QLatin1String Characteristic = QLatin1String("amplifier-characteristic", 24);
    // context[0]/measurement-delay[id] and context[0]/measurement-voltage[id]: double.
    static constexpr QLatin1String MeasurementDelay = QLatin1String("measurement-delay", 17);
    static constexpr QLatin1String MeasurementVoltage = QLatin1String("measurement-voltage", 19);

    // The source is not owned and must outlive the context. No parent: the project owns the context.
    explicit ZubPresetContext(const AbstractZubContextSource *source);
    ~ZubPresetContext() override;

    QVariant readValue(const TreeItemAddress &address) const override;
    bool hasAddress(const TreeItemAddress &address) const override;

    // The project calls this after it re-selected its characteristic; announces "amplifier-characteristic".
    void notifyAmpCharacteristicChanged();
    // Connected to the project settings' change signal with the changed column's name.
    void onProjectSettingChanged(const QString &column);

    // context[0]/<key>[0].
    static TreeItemAddress keyAddress(QLatin1String key);

private:
    // The inputs a device type offers, in the order they are offered.
    static QList<Zub::HardwareInput> availableInputsForDeviceType(int deviceTypeId);

    const AbstractZubContextSource *m_source;
};
