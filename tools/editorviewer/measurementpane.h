#pragma once

#include <QGroupBox>

class DevicePreset;
class ExtraCurvePicker;
class MeasurementInfoDisplay;
class MeasurementListModel;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;

// The measurement part of the developer window's "Speakers" pane for one output, as it will hold it: the
// measurement combo with "Clean Up" and "New", the info panel under it, the microphone distance in milliseconds,
// and beside them the plot view's "Extra Curve" box.
class MeasurementPane : public QGroupBox
{
public:
    // Unused measurements are those that no output of the preset names; the answer comes after answerDelay_ms
    // (negative: at once), as the preset manager's does while FIR designs run.
    MeasurementPane(MeasurementListModel *measurements, MeasurementListModel *extraMeasurements,
                    const DevicePreset *preset, int answerDelay_ms, QWidget *parent = nullptr);

    QComboBox *measurementBox() const { return m_measurementBox; }
    QPushButton *cleanUpButton() const { return m_cleanUpButton; }
    QPushButton *newButton() const { return m_newButton; }
    QDoubleSpinBox *distanceBox() const { return m_distanceBox; }
    MeasurementInfoDisplay *infoDisplay() const { return m_info; }
    ExtraCurvePicker *extraCurvePicker() const { return m_extraCurvePicker; }

    void importMeasurement();
    void cleanUpMeasurements();

private:
    MeasurementListModel *m_measurements;
    const DevicePreset *m_preset;
    int m_answerDelay_ms;
    QComboBox *m_measurementBox;
    QPushButton *m_cleanUpButton;
    QPushButton *m_newButton;
    QDoubleSpinBox *m_distanceBox;
    MeasurementInfoDisplay *m_info;
    ExtraCurvePicker *m_extraCurvePicker;
};
