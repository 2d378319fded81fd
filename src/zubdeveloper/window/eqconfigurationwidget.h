#pragma once

#include "zubdeveloper/window/abstractconfigurationwidget.h"

#include <QList>

class CautiousDoubleSpinBox;
class DelayEditor;
class DeveloperEqTableModel;
class EqEditor;
class QPushButton;
class QTabWidget;
class TreeItemAddress;
class TreeItemBatchAddress;
class UiPresetConnector;

// The "EQ / Gain" pane of the preset editor: per input (one tab each) the gain, the delay and the master and room
// EQ lists, which share one list of "eq" rows split by "is-special"; per output the mute, the gain and the delay
// after the FIR filter.
class EqConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    // The most inputs any description gives a preset.
    static constexpr int MaxInputs = 8;

    explicit EqConfigurationWidget(PresetManager *manager, QWidget *parent = nullptr);
    ~EqConfigurationWidget() override;

    QString title() const override;

    // The current input tab; -1 without one.
    int currentInput() const;
    void setCurrentInput(int index);

    void onPresetValueChanged(const TreeItemAddress &address);
    // Only presets with the same inputs can take the input EQ lists.
    bool isCopyToPresetOkay(const DevicePreset *target) const override;

    // What "Copy EQs to ..." copies: the output mutes and gains, then the inputs' EQ items.
    static const TreeItemBatchAddress &copiedValueAddrs();
    static const TreeItemBatchAddress &copiedItemAddrs();

    QTabWidget *inputTabs() const { return m_inputTabs; }
    const QList<QWidget *> &inputPages() const { return m_inputPages; }
    const QList<CautiousDoubleSpinBox *> &inputGainBoxes() const { return m_inputGains; }
    const QList<DelayEditor *> &inputDelayEditors() const { return m_inputDelays; }
    const QList<EqEditor *> &masterEqEditors() const { return m_masterEditors; }
    const QList<EqEditor *> &roomEqEditors() const { return m_roomEditors; }
    const QList<QPushButton *> &muteButtons() const { return m_mutes; }
    const QList<CautiousDoubleSpinBox *> &outputGainBoxes() const { return m_outputGains; }
    const QList<DelayEditor *> &outputDelayEditors() const { return m_outputDelays; }

signals:
    void currentInputChanged();

protected:
    void fillOutputGroupWidget(QWidget *group, int output) override;
    QWidget *buildPrefixWidget() override;
    void reloadOutput(int output) override;
    void updateGeneralWidgets() override;
    QString copyButtonText() const override;
    void copyToPreset(DevicePreset *target) const override;

private:
    UiPresetConnector *m_connector;
    QTabWidget *m_inputTabs;
    QList<QWidget *> m_inputPages;
    QList<CautiousDoubleSpinBox *> m_inputGains;
    QList<DelayEditor *> m_inputDelays;
    QList<EqEditor *> m_masterEditors;
    QList<EqEditor *> m_roomEditors;
    QList<QPushButton *> m_mutes;
    QList<CautiousDoubleSpinBox *> m_outputGains;
    QList<DelayEditor *> m_outputDelays;
};
