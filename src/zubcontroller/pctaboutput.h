#pragma once

#include "preset/treeitemaddress.h"

#include <QList>
#include <QWidget>

class DelayEditor;
class Device;
class DevicePreset;
class FrequencyDoubleSpinBox;
class MonitoringData;
class PcEqGui;
class PcEqTableModel;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QSlider;
class QTableView;
class ScaleLevelMeter;
class SyncManager;
class TreeItem;
class UiPresetConnector;

// The controller's page of one amplifier output: EQ plot and turned table, the user's high- and low-pass rows, gain,
// delay, mute and phase, the limiter settings (held back until submitted) and the levels of all outputs. Everything
// is bound to the window's local user preset.
class PcTabOutput : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NOutputs = 6;

    PcTabOutput(DevicePreset *preset, int outputIndex, QWidget *parent = nullptr);
    ~PcTabOutput() override;

    void init(Device *device, SyncManager *manager);
    void displayMonitoringData(Device *device, const MonitoringData &data);

    // Points the two crossover rows at the user preset's filters that stand for the base preset's first special
    // high- and low-pass filters.
    void updateXoverBoxes();
    // Offers the orders the base filter and the chosen characteristic allow.
    void updateOrderBoxes();

    // Object names as in the layout: "hiPassBox", "limiterBox", "ampGainBox", ...
    template<class T>
    T *part(const QString &name) const
    {
        return findChild<T *>(name);
    }
    const QList<ScaleLevelMeter *> &outputMeters() const { return m_outputMeters; }
    PcEqTableModel *eqTableModel() const { return m_eqModel; }
    PcEqGui *eqGui() const { return m_eqGui; }
    QTableView *eqTableView() const { return m_eqTableView; }
    UiPresetConnector *mainConnector() const { return m_mainConnector; }
    UiPresetConnector *highPassConnector() const { return m_highPassConnector; }
    UiPresetConnector *lowPassConnector() const { return m_lowPassConnector; }

private:
    struct SpecialFilters
    {
        int highPass = -1;
        int lowPass = -1;
        const TreeItem *highPassItem = nullptr;
        const TreeItem *lowPassItem = nullptr;
    };

    void buildForm();
    void initLimiter();
    void initCrossoverRows();
    void updateDelayRange();
    void onPresetValueChanged(const TreeItemAddress &address);
    SpecialFilters findSpecialFilters() const;

    QList<ScaleLevelMeter *> m_outputMeters;
    TreeItemAddress m_outputAddr;
    DevicePreset *m_preset;
    PcEqTableModel *m_eqModel;
    UiPresetConnector *m_mainConnector;
    UiPresetConnector *m_highPassConnector;
    UiPresetConnector *m_lowPassConnector;
    PcEqGui *m_eqGui = nullptr;
    QTableView *m_eqTableView = nullptr;
};

// The orders 1 to maxOrder that the characteristic allows: even ones for Linkwitz-Riley, at most 10 for Bessel.
QList<int> offeredOrders(int maxOrder, const QString &characteristic);
// Fills an order box with the orders offered up to the base filter's "max-order" (none when it is missing or no
// number), keeping the chosen order when it is still offered. Writes nothing.
void fillOrderBox(QComboBox *box, const TreeItem *baseFilter, const QString &characteristic);
