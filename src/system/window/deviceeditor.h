#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class AutoSplayAlgorithm;
class DeviceMapper;
class DeviceObject;
class DevicesModel;
class DeviceWarningListModel;
class DynamicEqTableModel;
class EqGui;
class QAction;
class ScenarioDbManager;
class Simulation;
class SpeakerSystemDescription;
class SystemConnectedDevicesModel;
class Ui_DeviceEditor;
class WidgetModelConnector;

// The designer's "Device" pane: one project device at a time, chosen in the header. A DSP amplifier shows its type,
// its binding to a connected amplifier and "Identify..."; the virtual matrix its EQ editor; a loudspeaker system its
// type, setup, gains, position, orientation and the editor of its rigging. The device's warnings follow below.
class DeviceEditor : public QWidget
{
    Q_OBJECT

public:
    // Nothing given is owned; the actions join the header's add menu.
    DeviceEditor(ScenarioDbManager *manager, DynamicEqTableModel *eqModel, DeviceMapper *mapper,
                 SystemConnectedDevicesModel *connected, AutoSplayAlgorithm *autoSplay, Simulation *simulation,
                 EqGui *eqGui, QList<QAction *> deviceActions, QWidget *parent = nullptr);
    ~DeviceEditor() override;

    void selectObject(DeviceObject *object);
    DeviceObject *currentObject() const { return m_current; }
    bool hasDsp() const;

    void onObjectSelected(int row);
    void updateUiStructure();
    void updateSetupSelection(const SpeakerSystemDescription &description);
    void updateLedState();
    void updateAmpGainValue();
    void updateIdentifyEnabledState();
    void runDeviceIdentification();
    void cloneCurrentDevice();
    void updateWarningListVisibility();

    QAction *cloneAction() const { return m_cloneAction; }
    // The form's widgets by object name, for the window's style and for tests.
    template <typename W>
    W *part(const char *name) const
    {
        return findChild<W *>(QLatin1String(name));
    }

signals:
    void showingObject(DeviceObject *obj);

private:
    std::unique_ptr<Ui_DeviceEditor> m_ui;
    ScenarioDbManager *m_manager;
    DevicesModel *m_devices;
    DeviceMapper *m_mapper;
    SystemConnectedDevicesModel *m_connected;
    Simulation *m_simulation;
    DeviceWarningListModel *m_warnings;
    QAction *m_cloneAction;
    QPointer<DeviceObject> m_current;
    WidgetModelConnector *m_connector;
};
