#pragma once

#include "preset/treeitemaddress.h"

#include <QGroupBox>

#include <memory>

class DevicePreset;
class FilterOrderModel;
class UiPresetConnector;
class Ui_CrossoverControl;

// One crossover between two neighbouring outputs: its frequency, characteristic and order, edited on the lower
// output's upper band edge, the lock switches that tie both edges together and the overlap compensation. Only the
// lower output is written; the preset's rules keep the upper output in step while a lock is set. The outputs come
// from the crossover lock's "output-map" and are followed when it changes.
class CrossoverControl : public QGroupBox
{
    Q_OBJECT

public:
    CrossoverControl(DevicePreset *preset, int crossoverIndex, QWidget *parent = nullptr);
    ~CrossoverControl() override;

    // The lower (0) or upper (1) output of the crossover; 0 when the preset has no such lock.
    int outPos(int end) const;
    // output[lower]/crossover-fir, relative to the device.
    TreeItemAddress lowerOutputAddr() const;
    // Points the value boxes and the order list at the current outputs.
    void updateConnectedOutput();
    void updateTitle();
    void reload();
    // The input type of the lower output; 0 without one.
    int relatedInputType() const;

private:
    void onValueChanged(const TreeItemAddress &address);

    std::unique_ptr<Ui_CrossoverControl> m_form;
    DevicePreset *m_preset;
    UiPresetConnector *m_connector;
    TreeItemAddress m_address;
    FilterOrderModel *m_orderModel = nullptr;
};
