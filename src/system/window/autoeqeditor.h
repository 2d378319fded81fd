#pragma once

#include <QPointer>
#include <QWidget>

class AutoEqObject;
class AutoEqsModel;
class ScenarioDbManager;
class Ui_AutoEqEditor;
class WidgetModelConnector;

// The designer's auto-EQ pane: creates, selects, renames and removes the project's auto EQs and edits the current
// one's target curve, source listener object and algorithm settings, each widget bound to one key of the object.
// The target response is drawn here; the model curves are the spectrum plot's.
class AutoEqEditor : public QWidget
{
    Q_OBJECT
public:
    AutoEqEditor(ScenarioDbManager *manager, QWidget *parent = nullptr);
    ~AutoEqEditor() override;

    void onObjectSelected(int row);
    // Enables the groups while an object is current and refreshes the widgets and the target.
    void updateUiStructure();
    void updateTargetResponse();
    void selectObject(AutoEqObject *object);
    void updateListenerObjectSelector();

    AutoEqObject *currentObject() const { return m_current.data(); }

private:
    Ui_AutoEqEditor *m_ui;
    ScenarioDbManager *m_manager;
    AutoEqsModel *m_model;
    QPointer<AutoEqObject> m_current;
    WidgetModelConnector *m_connector;
};
