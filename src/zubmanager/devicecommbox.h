#pragma once

#include "comm/base/basicheader.h"
#include "comm/base/connectioninfo.h"
#include "comm/base/devicecommand.h"

#include <QGroupBox>

#include <memory>
#include <optional>

class BinaryConverter;
class PresetManager;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class SlipDataExchanger;
class V2DeviceCommandFactory;
class ZubDeviceOverviewModel;

// The developer's raw command console: single second-generation commands to the device on a port picked from the
// device table, past the device objects and requests, and a print of what comes back from that port.
class DeviceCommBox : public QGroupBox
{
public:
    // Nothing is owned but the console's own command factory and converter.
    DeviceCommBox(SlipDataExchanger *exchanger, PresetManager *presetManager, ZubDeviceOverviewModel *model,
                  QWidget *parent = nullptr);
    ~DeviceCommBox() override;

    ConnectionInfo connection() const;

    QComboBox *portSelector = nullptr;
    QCheckBox *nonResponseBox = nullptr;
    QPlainTextEdit *debugTerminal = nullptr;
    QGridLayout *gridLayout = nullptr;
    QSpinBox *presetIdxBox = nullptr;
    QPushButton *sendPresetButton = nullptr;
    QPushButton *recallPresetButton = nullptr;
    QPushButton *devDataButton = nullptr;
    QPushButton *resetFlashButton = nullptr;
    QPushButton *presetListButton = nullptr;
    QPushButton *rebootButton = nullptr;
    QPushButton *connPulseButton = nullptr;
    QSpinBox *componentNoBox = nullptr;

private:
    void setupUi();
    void onPortSelected();
    void updateButtonState();
    void keepSelectionOfRemovedRow(ZubDeviceOverviewModel *model);

    void sendPresetListReq();
    void sendDeviceDataReq();
    void sendPresetTransferCmd();
    void sendResetFlashCmd();
    void sendRecallPresetCmd();
    void sendRebootCmd();
    void sendConnectionPulse();
    void send(const QString &text, const DeviceCommand &cmd);

    void printResponse(const DeviceCommand &cmd, AbstractHeaderPtr header, const QByteArray &blockData);
    void printNonResponse(const BasicHeader &header);
    void printProgress(const DeviceCommand &cmd, double progress);
    void printTimeout(const DeviceCommand &cmd);
    void append(const QString &text);

    PresetManager *m_presetManager;
    BinaryConverter *m_converter;
    SlipDataExchanger *m_exchanger;
    std::unique_ptr<V2DeviceCommandFactory> m_factory;
    // The line of a selected row that is being removed.
    std::optional<SerialPortInfo> m_removedSelection;
};
