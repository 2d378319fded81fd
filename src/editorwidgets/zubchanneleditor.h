#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class DevicePreset;
class QComboBox;
class QPushButton;
class UiPresetConnector;

// "Output Routing": per hardware output of the amplifier (up to six) the preset output that feeds it, or "Off", and
// its phase inversion. Everything lives in the preset; rows beyond the preset's hardware outputs are disabled, since
// a choice there would be stored nowhere.
class ZubChannelEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ZubChannelEditor(QWidget *parent = nullptr);
    ~ZubChannelEditor() override;

    // Binds to the preset, replacing an earlier binding.
    void init(DevicePreset *preset);
    // Refills the routing boxes for the preset's outputs and shows the stored routing.
    void updateUi();

private:
    QList<QComboBox *> m_comboBoxes;
    QList<QPushButton *> m_phaseButtons;
    QPointer<UiPresetConnector> m_connector;
    QPointer<DevicePreset> m_preset;
};
