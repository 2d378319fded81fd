#pragma once

#include "computation/fullcurveid.h"
#include "signalflow/signalflow.h"

#include <QList>
#include <QMainWindow>
#include <QSet>

class AbstractSignalFlowDiagram;
class DevicePreset;
class QScrollArea;
class RoutingSimulation;
class TreeItemAddress;

// A tool window with one live 1xn diagram per input of the working preset. It keeps one active component in step
// across its diagrams and with its owner, and keeps the EQ, crossover and limiter pictures current.
class SignalFlowWindow : public QMainWindow
{
    Q_OBJECT
public:
    SignalFlowWindow(RoutingSimulation *simulation, DevicePreset *preset, QWidget *parent = nullptr);

    void setActiveComponent(const SignalFlow::ComponentId &id);
    void setComponentTypeEnabled(SignalFlow::ComponentType type, bool enabled);
    void triggerCurveRecomputation();

    const QList<AbstractSignalFlowDiagram *> &diagrams() const { return m_diagrams; }
    SignalFlow::ComponentId activeComponent() const { return m_activeComponent; }
    bool isComponentTypeEnabled(SignalFlow::ComponentType type) const { return !m_disabledTypes.contains(type); }
    const QSet<FullCurveId> &neededCurves() const { return m_neededCurves; }

signals:
    void visibilityChanged(bool isVisible);
    void activeComponentChanged(SignalFlow::ComponentId id);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildDiagram();
    void updateNeededCurves();
    void updateElementPixmaps();
    void updateMasterEqElements();
    void updateMasterEqElement(int input);
    void updateCrossoverElement(int output);
    void onCurveCompleted(const FullCurveId &id);
    void onCurveInvalidated(const FullCurveId &id);
    void onValueChanged(const TreeItemAddress &address);
    void onDiagramActiveComponentChanged(SignalFlow::ComponentId id);
    // Moves the window wholly onto the available area of its parent's screen; shown the first time, it is centred
    // over its parent before.
    void keepOnParentScreen();

    RoutingSimulation *m_simulation;
    DevicePreset *m_preset;
    // Holds the diagrams' column, which scrolls when the screen is too small for it.
    QScrollArea *m_scrollArea;
    QWidget *m_centralWidget;
    QList<AbstractSignalFlowDiagram *> m_diagrams;
    SignalFlow::ComponentId m_activeComponent{SignalFlow::Output, 0};
    QSet<SignalFlow::ComponentType> m_disabledTypes;
    QSet<FullCurveId> m_neededCurves;
    bool m_placed = false;
    bool m_renumberPending = false;
};
