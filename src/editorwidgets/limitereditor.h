#pragma once

#include "preset/treeitemaddress.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AmplifierCharacteristic;
class DevicePreset;
class QDoubleSpinBox;
class UiPresetConnector;

// Everything that limits the power of one output: the load impedance, the amplifier's gain and power into that load,
// the converter level, the limiter type, whether the end user may adjust the limiter, and the output's four band
// limiters. Values that the amplifier hardware fixes come from the characteristic and are typed only for a user
// amplifier or converter. The owner calls reload whenever it shows the output.
class LimiterEditor : public QWidget
{
    Q_OBJECT

public:
    LimiterEditor(const AmplifierCharacteristic *characteristic, DevicePreset *preset, int output,
                  QWidget *parent = nullptr);
    ~LimiterEditor() override;

    // Hands the band editors their limiters, then updateUi.
    void reload();
    // Loads every box; leaves them as they are for an output the characteristic does not describe.
    void updateUi();
    void onDeviceTypeChange();
    bool isReady() const;
    void updateDacOut();
    void updateTotalGain();
    void updateControllerWarning();
    // Rewrites "maxw" from the characteristic's power at the stored impedance; not for a user amplifier.
    void updateMaxWValue();
    void setAmpElementsReadOnly(bool readOnly);
    void setDacElementsReadOnly(bool readOnly);

public slots:
    void onImpedanceChanged(double val);
    void onLimiterTypeChanged(int limiterType);
    void onMaximumPowerChanged(double val);
    void onAmplifierGainChanged(double val);
    void onPreampVoltageChanged(double val);

private:
    struct Form;

    void connectUiElements();
    void onValueChange(const TreeItemAddress &address);
    // Shows the item's value and range, or an empty disabled box when the output lacks the item.
    void loadAmplifierBox(const QString &tag, QDoubleSpinBox *box);
    // Only where the output has the item.
    void writeValue(const QString &tag, const QVariant &value);

    std::unique_ptr<Form> m_form;
    DevicePreset *m_preset;
    TreeItemAddress m_outputAddress;
    const AmplifierCharacteristic *m_characteristic;
    QPointer<UiPresetConnector> m_connector;
    bool m_updating = false;
};
