/*
 * Declares a page that is bound to its preset on construction and gets levels only after init has
 * been called. The constructor creates the child widgets, so the accessors can be used as soon as
 * it returns.
 */
#pragma once

#include "preset/treeitemaddress.h"

#include <QList>
#include <QWidget>

class DelayEditor;
class Device;
class DevicePreset;
class MonitoringData;
class PcEqGui;
class PcEqTableModel;
class QDoubleSpinBox;
class QSlider;
class QTableView;
class ScaleLevelMeter;
class UiPresetConnector;

// The controller's page of one input: its gain, delay and EQs (plot above the turned table), bound to the window's
// local user preset, and the levels of all inputs and outputs.
class PcTabInput : public QWidget
{
    Q_OBJECT

public:
    // These counts fix how many meters buildForm creates for each row; monitoring data with fewer
    // or more channels is still accepted.
    static constexpr int NInputs = 4;
    static constexpr int NOutputs = 6;

    PcTabInput(DevicePreset *preset, int index, QWidget *parent = nullptr);
    ~PcTabInput() override;

    void init(Device *device);
    void displayMonitoringData(Device *device, const MonitoringData &data);

    const QList<ScaleLevelMeter *> &inputMeters() const { return m_inputMeters; }
    const QList<ScaleLevelMeter *> &outputMeters() const { return m_outputMeters; }
    PcEqTableModel *eqTableModel() const { return m_eqModel; }
    PcEqGui *eqGui() const { return m_eqGui; }
    QTableView *eqTableView() const { return m_eqTableView; }
    QSlider *gainSlider() const { return m_gainSlider; }
    QDoubleSpinBox *gainBox() const { return m_gainBox; }
    DelayEditor *delayEditor() const { return m_delayEditor; }

private:
    // Called once, by the constructor, before any binding; it replaces the null pointers below.
    void buildForm();

    QList<ScaleLevelMeter *> m_inputMeters;
    QList<ScaleLevelMeter *> m_outputMeters;
    // Must stay declared ahead of m_eqModel: members are initialised in the order of declaration,
    // and the model is constructed from this address.
    TreeItemAddress m_inputAddr;
    DevicePreset *m_preset;
    PcEqTableModel *m_eqModel;
    UiPresetConnector *m_connector;
    PcEqGui *m_eqGui = nullptr;
    QTableView *m_eqTableView = nullptr;
    QSlider *m_gainSlider = nullptr;
    QDoubleSpinBox *m_gainBox = nullptr;
    DelayEditor *m_delayEditor = nullptr;
};
