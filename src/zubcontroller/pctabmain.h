#pragma once

#include "presetlogic/zubdevicehelper.h"

#include <QList>
#include <QWidget>

class Device;
class DevicePreset;
class MonitoringData;
class PcOutputMeterWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ScaleLevelMeter;
class SyncManager;
class UiPresetConnector;

// The controller's overview: gains and meters of the four inputs and six outputs, output mutes, stereo input links
// and the base preset's name, all bound to the window's local user preset.
class PcTabMain : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NInputs = 4;
    static constexpr int NOutputs = 6;
    static constexpr int NLinks = 3;

    PcTabMain(DevicePreset *preset, SyncManager *syncManager, bool developerMode, QWidget *parent = nullptr);
    ~PcTabMain() override;

    void init(Device *device);
    void displayMonitoringData(Device *device, const MonitoringData &data);
    void updateInputTypeLabels(Zub::UserInputType userInput);
    void onLinkButtonClicked(bool checked);

    // Object names as in the layout: "slider1", "outMute3", "linkButton12", ...
    template<class T>
    T *part(const QString &name) const
    {
        return findChild<T *>(name);
    }
    const QList<QLabel *> &typeLabels() const { return m_typeLabels; }
    const QList<ScaleLevelMeter *> &inputMeters() const { return m_inputMeters; }
    const QList<PcOutputMeterWidget *> &outputMeters() const { return m_outputMeters; }

    // The label of an input of type `type` while the device's own input is userInput; isUserChoice tells whether
    // the input follows the device's choice.
    static QString typeLabelText(int type, Zub::UserInputType userInput, bool *isUserChoice = nullptr);
    // Whether inputs of these types carry the left and right channel of one stereo pair.
    static bool isStereoPair(int left, int right);

private:
    void buildForm();
    void initInputs();
    void initOutputs();
    void initBasePresetBox();
    Zub::UserInputType shownUserInput() const;
    void sendLinksToDevice();
    void showNoMonitoring();

    QList<QLabel *> m_typeLabels;
    QList<ScaleLevelMeter *> m_inputMeters;
    QList<PcOutputMeterWidget *> m_outputMeters;
    SyncManager *m_syncManager;
    Device *m_device = nullptr;
    DevicePreset *m_preset;
    UiPresetConnector *m_connector;
    QLineEdit *m_basePresetBox = nullptr;
    QPushButton *m_brokenButton = nullptr;
    // Runs out when monitoring messages stop coming.
    QTimer *m_monitoringSilence;
};
