#pragma once

#include "algo/samplingmetadata.h"

#include <QFrame>
#include <QPixmap>

class MeasurementListModel;
class QDoubleSpinBox;
class QLabel;

// Facts about the measurement an output uses: its sampling, impulse start and centre, the voltage at which it was
// taken (editable), and a status icon that warns when the sampling is not the default grid (the FIR design will
// interpolate) or when the microphone distance exceeds the measured impulse start.
class MeasurementInfoDisplay : public QFrame
{
    Q_OBJECT

public:
    enum MeasurementState { StateNone = 0, StateWarning = 1, StateOk = 2 };

    // The model is not owned.
    explicit MeasurementInfoDisplay(MeasurementListModel *model, QWidget *parent = nullptr);
    ~MeasurementInfoDisplay() override;

    bool hasMeasurement() const { return m_measurementId != 0; }
    int measurementId() const { return m_measurementId; }
    // Empty for a value outside the enumeration.
    QPixmap pixmapForState(MeasurementState state) const;
    MeasurementState state() const { return m_state; }

    QLabel *statusIcon() const { return m_statusIcon; }
    QLabel *samplingRateLabel() const { return m_samplingRateLabel; }
    QLabel *samplesLabel() const { return m_samplesLabel; }
    QLabel *impulseStartLabel() const { return m_impulseStartLabel; }
    QLabel *offsetLabel() const { return m_offsetLabel; }
    QDoubleSpinBox *voltageBox() const { return m_voltageBox; }

public slots:
    // A row of the model; a negative row (an emptied combo box) changes nothing.
    void setMeasurementRow(int row);
    // The output's microphone distance as a time of flight.
    void setMeasurementDistance(double distance_ms);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Hidden in a shown window (another output's tab): the display catches up when it is shown.
    bool defersRefresh() const;
    // Reads the measurement's facts and voltage and shows them.
    void loadMeasurement();
    void onVoltageEdited(double value);
    void onMeasurementVoltageChanged(int id, double value);
    // The measurement's facts, and then its state.
    void updateDistanceRelatedValues();
    // The state alone: all that depends on the microphone distance.
    void updateState();
    bool hasReadableData() const;
    void showState(MeasurementState state, const QString &toolTip);

    MeasurementListModel *m_model;
    double m_measurementDistance_ms = 0.0;
    int m_measurementId = 0;
    QelAlgo::SamplingMetaData m_samplingMetaData;
    double m_delay_ms = 0.0;
    double m_impulseStart_ms = 0.0;
    bool m_isUpdating = false;
    bool m_refreshPending = false;
    MeasurementState m_state = StateNone;
    // Loaded on first use: a load from the resources asks the file system each time.
    mutable QPixmap m_statePixmaps[3];

    QLabel *m_statusIcon;
    QLabel *m_samplingRateLabel;
    QLabel *m_samplesLabel;
    QLabel *m_impulseStartLabel;
    QLabel *m_offsetLabel;
    QDoubleSpinBox *m_voltageBox;
};
