#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

class DeviceObject;
class ListenerObject;
class QAction;
class QModelIndex;
class Scenario;
class ScenarioDbManager;
class Ui_ScenarioEditor;

// The designer's Scenario pane: the project's name and description, its audience and devices listed by kind, the
// menus that add to them and the way to the further scenario properties. It writes only "name" and "description";
// adding objects is left to the actions it is given.
class ScenarioEditor : public QWidget
{
    Q_OBJECT
public:
    // Neither the manager nor the actions are owned; the manager's models must exist.
    ScenarioEditor(ScenarioDbManager *db, QList<QAction *> objectActions, QList<QAction *> deviceActions,
                   QAction *propertiesAction, QWidget *parent = nullptr);
    ~ScenarioEditor() override;

    void onScenarioValueChanged(const QString &key);
    void updateUiFromDb();
    void onNameBoxEdited(const QString &text);
    void onDescriptionBoxEdited();
    void onDeviceViewDoubleClicked(const QModelIndex &index);
    void onListenerViewDoubleClicked(const QModelIndex &index);

signals:
    void deviceDoubleClicked(DeviceObject *device);
    void listenerDoubleClicked(ListenerObject *listener);

private:
    void writeKey(const QString &key, const QVariant &value);

    std::unique_ptr<Ui_ScenarioEditor> m_ui;
    ScenarioDbManager *m_db;
    Scenario *m_scenario;
    QHash<QString, QWidget *> m_keyWidgets;
    // Values going onto the widgets are not edits.
    bool m_refreshing = false;
    // Notifications during a write are its own echo.
    bool m_writing = false;
};
