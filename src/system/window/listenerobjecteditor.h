#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class AbstractPersistentObject;
class ListenerObject;
class ListenerObjectsModel;
class QAction;
class ScenarioDbManager;
class Ui_ListenerObjectEditor;
class WidgetModelConnector;

// The designer's pane of listener positions and audience areas: selects one object of the project, edits its
// position, direction, colour and, for an area, its shape on the page of its type; adds, clones, renames and removes
// objects and creates auto EQs for them.
class ListenerObjectEditor : public QWidget
{
    Q_OBJECT
public:
    // The add actions are the window's; the editor appends its clone action to them for the header's add menu.
    ListenerObjectEditor(ScenarioDbManager *manager, QList<QAction *> addActions, QWidget *parent = nullptr);
    ~ListenerObjectEditor() override;

    void selectObject(ListenerObject *object);
    AbstractPersistentObject *currentObject() const;

    void cloneCurrentArea();
    void createAutoEq();
    void letUserPickColour();
    void onObjectSelected(int row);
    void updateUiStructure();

signals:
    void showingObject(ListenerObject *object);

private:
    std::unique_ptr<Ui_ListenerObjectEditor> m_ui;
    ScenarioDbManager *m_manager;
    ListenerObjectsModel *m_model;
    QAction *m_cloneAction;
    QPointer<ListenerObject> m_current;
    WidgetModelConnector *m_connector;
};
