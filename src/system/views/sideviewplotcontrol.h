#pragma once

#include "modelgui/plotcontrol.h"
#include "system/views/sideviewobjectsmodel.h"

#include <QPointer>

#include <memory>

class AbstractPersistentObject;
class ListenerPosition;
class LoudspeakerSystemObject;
class ScenarioDbManager;
class Ui_SideViewPlotControl;

// The side view's section selector: a list of loudspeaker systems and listener positions and a link button. While
// linked, the list follows the object the editors show; a choice by hand unlinks it.
class SideViewPlotControl : public PlotControl
{
    Q_OBJECT
public:
    SideViewPlotControl(ScenarioDbManager *manager, QWidget *parent = nullptr);
    ~SideViewPlotControl() override;

    void notifyCurrentObjectChangedInEditor(const AbstractPersistentObject *object);
    void updateLinkedObject();
    void onPlaneSelectorActivated();

    SideViewObjectsModel::SectionType sectionType() const;
    LoudspeakerSystemObject *currentLoudspeakerSystem() const;
    ListenerPosition *currentListenerPosition() const;
    bool isLinked() const;

    SideViewObjectsModel *objectsModel() const { return m_objectsModel; }

signals:
    void planeSelected();

private:
    void selectRowOf(const AbstractPersistentObject *object);

    std::unique_ptr<Ui_SideViewPlotControl> m_ui;
    SideViewObjectsModel *m_objectsModel;
    QPointer<const AbstractPersistentObject> m_editedObject;
};
