#pragma once

#include "presetlogic/zubhardwareinput.h"
#include "zubdeveloper/window/abstractconfigurationwidget.h"

#include <QList>
#include <QMap>
#include <QVector>

class AccordeonWidget;
class CautiousComboBox;
class CautiousDoubleSpinBox;
class CrossoverControl;
class CrossoverFirEditor;
class DefaultFlatMeasurementListModel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TargetFrPlot;
class TreeItemAddress;
class TreeItemBatchAddress;
class UiPresetConnector;
class XoverTypeListModel;

// The "Crossover" pane of the preset editor: the crossover type with the common target SPL and latency (and their
// locks), one tab per input with the crossovers between the outputs that input feeds and a plot of the outputs'
// target responses, and per output the FIR crossover design, the user's right to change the IIR filters, the IIR
// filters and the phase inversion.
class CrossoverConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    // The most inputs and crossover locks any description gives a preset.
    static constexpr int MaxInputs = 8;
    static constexpr int MaxCrossovers = 5;

    explicit CrossoverConfigurationWidget(PresetManager *manager, QWidget *parent = nullptr);
    ~CrossoverConfigurationWidget() override;

    QString title() const override;

    // The current input tab; -1 without one.
    int currentInput() const;

    // The locks are copied by their index: only a preset whose locks pair the same outputs can take them.
    bool isCopyToPresetOkay(const DevicePreset *target) const override;

    // What "Copy Crossover to ..." copies: values written through the target's rules, then whole items.
    static const TreeItemBatchAddress &copiedValueAddrs();
    static const TreeItemBatchAddress &copiedItemAddrs();

    void onValueChanged(const TreeItemAddress &address);
    void updateUiStructure();
    void updateInputTabArrangement();
    QList<CrossoverControl *> xoverControlsForInput(Zub::HardwareInput inputType) const;
    void updateTargetCurveVisibility();
    void replotAllTargetResponses();
    void replotTargetResponse(int output);
    void updateHelpTexts();
    void updateWrongModeWarningState();

    CautiousComboBox *xoverTypeBox() const { return m_xoverTypeBox; }
    XoverTypeListModel *xoverTypeModel() const { return m_xoverTypes; }
    QTabWidget *inputTabs() const { return m_inputTabs; }
    QLabel *warningIcon() const { return m_warningIcon; }
    QLabel *latencyLabel() const { return m_latencyLabel; }
    QLabel *splLabel() const { return m_splLabel; }
    CautiousDoubleSpinBox *splBox() const { return m_splBox; }
    CautiousDoubleSpinBox *latencyBox() const { return m_latencyBox; }
    QPushButton *splLockButton() const { return m_splLock; }
    QPushButton *latencyLockButton() const { return m_latencyLock; }
    const QList<QWidget *> &inputPages() const { return m_inputPages; }
    const QList<TargetFrPlot *> &targetPlots() const { return m_plots; }
    const QList<CrossoverControl *> &crossoverControls() const { return m_controls; }
    const QList<CrossoverFirEditor *> &firEditors() const { return m_firEditors; }
    const QList<QCheckBox *> &userControlBoxes() const { return m_userControlBoxes; }
    const QList<QGroupBox *> &iirGroups() const { return m_iirGroups; }
    const QList<QPushButton *> &invertButtons() const { return m_invertButtons; }

signals:
    void currentInputChanged();

protected:
    void fillOutputGroupWidget(QWidget *group, int output) override;
    QWidget *buildPrefixWidget() override;
    void reloadOutput(int output) override;
    void updateGeneralWidgets() override;
    void afterOutputWidgetsInitialized() override;
    void onUserUnblock() override;
    void onChannelLayoutChanged() override;
    Zub::ConfigurationBlockReason blockReason() const override;
    QString copyButtonText() const override;
    void copyToPreset(DevicePreset *target) const override;

private:
    static void setUpLock(QPushButton *lock, CautiousDoubleSpinBox *box);
    // The output's target levels under its index; empty levels for an output without a crossover target.
    void addTargetLevels(int output, QMap<int, QVector<double>> *levels) const;
    int xoverType() const;

    DefaultFlatMeasurementListModel *m_measurements;
    UiPresetConnector *m_connector;
    XoverTypeListModel *m_xoverTypes;
    CautiousComboBox *m_xoverTypeBox;
    QTabWidget *m_inputTabs;
    QList<QWidget *> m_inputPages;
    QList<QVBoxLayout *> m_controlLayouts;
    QList<AccordeonWidget *> m_accordions;
    QList<TargetFrPlot *> m_plots;
    QList<CrossoverFirEditor *> m_firEditors;
    QLabel *m_warningIcon;
    QLabel *m_latencyLabel;
    QLabel *m_splLabel;
    QList<CrossoverControl *> m_controls;
    CautiousDoubleSpinBox *m_splBox;
    QPushButton *m_splLock;
    CautiousDoubleSpinBox *m_latencyBox;
    QPushButton *m_latencyLock;
    // Holds, hidden, the crossover controls that no input's page shows.
    QWidget *m_parking;
    QList<QCheckBox *> m_userControlBoxes;
    QList<QGroupBox *> m_iirGroups;
    QList<QPushButton *> m_invertButtons;
};
