#pragma once

#include <QList>
#include <QWidget>

class DevicePreset;
class QComboBox;
class UiPresetConnector;

// Which preset output feeds each of the four channels of a VK5 DSP module ("Default": none). The mapping lives in
// the preset under device/output-map[0..3].
class Vk5ChannelEditor : public QWidget
{
    Q_OBJECT

public:
    // The preset is not owned and outlives the editor.
    Vk5ChannelEditor(DevicePreset *preset, QWidget *parent = nullptr);
    ~Vk5ChannelEditor() override;

    // Refills the boxes for the preset's outputs and shows the stored mapping.
    void updateUi();
    const QList<QComboBox *> &comboBoxes() const { return m_comboBoxes; }

private:
    DevicePreset *m_preset;
    UiPresetConnector *m_connector;
    QList<QComboBox *> m_comboBoxes;
};
