#pragma once

#include "presetlogic/zubhardwareinput.h"
#include "zubdeveloper/window/abstractconfigurationwidget.h"

#include <QList>

class CautiousDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class TreeItemAddress;
class TreeItemBatchAddress;
class UiPresetConnector;

// The "Inputs" pane of the preset editor: the gains of the analog, AES and Dante inputs, the input fallbacks, and
// per output the input it takes its signal from and whether the end user may modify it. Rows of inputs the
// project's device type lacks are hidden, and each output offers only the inputs that device type has.
class InputConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    explicit InputConfigurationWidget(PresetManager *manager, QWidget *parent = nullptr);
    ~InputConfigurationWidget() override;

    QString title() const override;

    // Refills the output's input choice, with its signals blocked so that nothing is written.
    void setAvailableInputsForOutput(int output, const QList<Zub::HardwareInput> &inputs);
    void onValueChanged(const TreeItemAddress &address);

    // What "Copy Input Settings..." copies: every output's input and the three input gains.
    static const TreeItemBatchAddress &copiedValueAddrs();
    // The combo text of an input: device-setting inputs by name, fixed sources as "Fixed to <name>".
    static QString inputChoiceText(Zub::HardwareInput input);

    QGroupBox *gainsGroup() const { return m_gainsGroup; }
    QGroupBox *fallbacksGroup() const { return m_fallbacksGroup; }
    CautiousDoubleSpinBox *analogGainBox() const { return m_analogGain; }
    CautiousDoubleSpinBox *aesGainBox() const { return m_aesGain; }
    CautiousDoubleSpinBox *danteGainBox() const { return m_danteGain; }
    QLabel *aesLabel() const { return m_aesLabel; }
    QLabel *danteLabel() const { return m_danteLabel; }
    QCheckBox *aesFallbackBox() const { return m_aesFallback; }
    QLabel *aesFallbackLabel() const { return m_aesFallbackLabel; }
    QCheckBox *analogFallbackBox() const { return m_analogFallback; }
    const QList<QComboBox *> &inputCombos() const { return m_inputCombos; }
    const QList<QCheckBox *> &userControlBoxes() const { return m_userControlBoxes; }

protected:
    void fillOutputGroupWidget(QWidget *group, int output) override;
    QWidget *buildPrefixWidget() override;
    QWidget *buildSuffixWidget() override;
    void reloadOutput(int output) override;
    void updateGeneralWidgets() override;
    void afterOutputWidgetsInitialized() override;
    QString copyButtonText() const override;
    void copyToPreset(DevicePreset *target) const override;
    bool hidesOutputsThatAreOff() const override;

private:
    QList<Zub::HardwareInput> availableInputs() const;

    QList<QComboBox *> m_inputCombos;
    UiPresetConnector *m_connector;
    QGroupBox *m_gainsGroup = nullptr;
    QGroupBox *m_fallbacksGroup = nullptr;
    CautiousDoubleSpinBox *m_analogGain = nullptr;
    CautiousDoubleSpinBox *m_aesGain = nullptr;
    CautiousDoubleSpinBox *m_danteGain = nullptr;
    QLabel *m_aesLabel = nullptr;
    QLabel *m_danteLabel = nullptr;
    QCheckBox *m_aesFallback = nullptr;
    QLabel *m_aesFallbackLabel = nullptr;
    QCheckBox *m_analogFallback = nullptr;
    QList<QCheckBox *> m_userControlBoxes;
};
