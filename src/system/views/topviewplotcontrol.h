#pragma once

#include "modelgui/plotcontrol.h"
#include "system/views/uimode.h"

#include <memory>

class QComboBox;
class QPushButton;
class Simulation;

// The tool bar over the plan view: zoom, fit, the prediction on or off, the frequency band the areas show, and the
// move mode. It drives the prediction itself and only announces zoom, fit and mode.
class TopViewPlotControl : public PlotControl
{
    Q_OBJECT
public:
    // The simulation is not owned.
    TopViewPlotControl(Simulation *simulation, QWidget *parent);
    ~TopViewPlotControl() override;

    void setMode(ZubSystem::UiMode mode);
    ZubSystem::UiMode mode() const;
    int currentBandType() const;
    int currentBandIndex() const;
    double midbandFrequency(int index) const;
    double updateMidbandFreq();

    QPushButton *zoomInButton() const;
    QPushButton *zoomOutButton() const;
    QPushButton *fitToScenarioButton() const;
    QPushButton *moveButton() const;
    QComboBox *signalBox() const;
    QComboBox *bandSelectorBox() const;
    QComboBox *bandTypeBox() const;

signals:
    void modeChanged(ZubSystem::UiMode mode);
    void fitToScenarioRequested();
    void zoomInRequested();
    void zoomOutRequested();

private:
    struct Form;

    void onMoveButtonToggled();
    void onInputSignalSelected();
    void onBandSelected(int index);
    void updateSimulation();
    void updateBandSelector();

    std::unique_ptr<Form> ui;
    Simulation *simulation;
    double rememberedFrequency = -1.0;
};
