/*
 * Declares the diagram view together with the lists it keeps beside its scene. Callers create and
 * place the items, wire them up, and from then on address components by id. The returned pointers
 * stay owned by the diagram or its scene; deleting one outside would leave a dangling entry in the
 * lists.
 */
#pragma once

#include "signalflow/signalflow.h"

#include <QGraphicsView>
#include <QPicture>
#include <vector>

class AbstractSignalFlowGroup;
class InvisibleSignalFlowGroup;
class SignalFlowElement;
class SignalFlowGroup;
class SwitchElement;

// A view of one signal path: elements joined by wires, one of whose components is active at a time.
class AbstractSignalFlowDiagram : public QGraphicsView
{
    Q_OBJECT
public:
    explicit AbstractSignalFlowDiagram(QWidget *parent = nullptr);
    ~AbstractSignalFlowDiagram() override;

    SignalFlowElement *createStandaloneElement(const QString &text, const QPointF &pos,
                                               const SignalFlow::ComponentId &id);
    SignalFlowElement *createGroupElement(const QString &text, const QPointF &pos, AbstractSignalFlowGroup *group,
                                          const SignalFlow::ComponentId &id);
    SignalFlowGroup *createGroup(const QPointF &pos, QSizeF size, const SignalFlow::ComponentType &type);
    InvisibleSignalFlowGroup *createInvisibleGroup(const SignalFlow::ComponentId &id);
    SwitchElement *createSwitchElement(const QPointF &pos);
    void addWire(const QPointF &from, const QPointF &to, const QPen &pen);
    void addWire(const SignalFlowElement *from, const SignalFlowElement *to, const QPen &pen);
    static QPainterPath getConnectionPath(const QPointF &from, const QPointF &to);

    bool hasComponent(const SignalFlow::ComponentId &id) const;
    void setComponentTypeEnabled(SignalFlow::ComponentType type, bool enabled);
    // Both do nothing (return null) for an id that no standalone element carries.
    void setPixmapOnElement(const SignalFlow::ComponentId &id, const QPicture &picture);
    SignalFlowElement *elementByComponentId(const SignalFlow::ComponentId &id) const;

    SignalFlow::ComponentId activeComponent() const { return m_activeComponent; }
    const std::vector<SignalFlowElement *> &allElements() const { return m_allElements; }

    QSize sizeHint() const override;

public slots:
    void setActiveComponent(SignalFlow::ComponentId componentId);

signals:
    // Emitted on each call of setActiveComponent, even when the id stays the same.
    void activeComponentChanged(SignalFlow::ComponentId id);

private:
    QGraphicsScene *m_scene;
    // Visible and invisible groups alike, for activation and hasComponent.
    std::vector<AbstractSignalFlowGroup *> m_groups;
    // The subset of m_groups that the scene does not own.
    std::vector<InvisibleSignalFlowGroup *> m_ownedGroups;
    // Elements outside any group, which are activated and looked up by their own id.
    std::vector<SignalFlowElement *> m_standaloneElements;
    // Standalone elements and group members, in order of creation.
    std::vector<SignalFlowElement *> m_allElements;
    SignalFlow::ComponentId m_activeComponent{SignalFlow::None, 0};
};
