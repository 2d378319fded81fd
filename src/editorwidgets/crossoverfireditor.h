#pragma once

#include "preset/treeitemaddress.h"

#include <QGroupBox>
#include <QVariant>

#include <memory>

class DevicePreset;
class MeasurementListModel;
class UiPresetConnector;
class Ui_CrossoverFirEditor;

namespace Zub {

// A crossover order box shows order n at index n - 1.
QVariant orderUiToPreset(const QVariant &index);
QVariant orderPresetToUi(const QVariant &order);

} // namespace Zub

// The FIR crossover design of one output of the working preset: cut-offs, target latency and SPL, measurement
// equalization, windowing, optimizer, taps and the target response EQ. Every control is bound to the output's
// crossover-fir item; the state rules decide which controls are hidden, disabled or enabled.
class CrossoverFirEditor : public QGroupBox
{
    Q_OBJECT

public:
    // The controls show their defaults until the first reload; their states follow the preset at once.
    CrossoverFirEditor(const MeasurementListModel *measurements, DevicePreset *preset, int output,
                       QWidget *parent = nullptr);
    ~CrossoverFirEditor() override;

    // Refreshes the texts that depend on the preset, then every range, state and value.
    void reload();

private:
    void connectUiElements();
    void updateHelpTexts();

    std::unique_ptr<Ui_CrossoverFirEditor> m_form;
    UiPresetConnector *m_connector;
    const MeasurementListModel *m_measurements;
    DevicePreset *m_preset;
    TreeItemAddress m_crossoverAddress;
};
