#pragma once

#include "algo/samplingmetadata.h"
#include "computation/measurementsource.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQueryModel>

#include <istream>
#include <memory>

// A stream over a copy of the bytes, for the spectrum reader which takes ownership of its stream; seekable. Over no
// bytes every read fails.
std::unique_ptr<std::istream> istreamFromByteArray(const QByteArray &bytes);

// The developer project's list of loudspeaker measurements (table "measurements" or "extra_measurements"): id and
// name for views, and by id the stored spectrum, its delay, its impulse start and the voltage at which it was
// taken. Every change ends with a reload of the list.
class MeasurementListModel : public QSqlQueryModel, public MeasurementSource
{
    Q_OBJECT
public:
    // A list without a table: every id answers the empty curve.
    explicit MeasurementListModel(QObject *parent = nullptr);
    MeasurementListModel(const QString &tableName, const QSqlDatabase &db, QObject *parent = nullptr);

    void reload();

    // The row of the new measurement, -1 when the spectrum is refused or could not be stored.
    int addMeasurement(const QString &name, const QelAlgo::ComplexCurve &curve);
    // One row per channel; the row of the last one, -1 when the file is unreadable or adds nothing.
    int importMeasurementFromSpkFile(const QString &path);
    // Copies a row of another project database (fileVersion tells whether it stores voltages).
    int importMeasurementFromDb(QSqlDatabase source, int id, int fileVersion);
    // The same without reading the list anew, which an import of many rows does once at its end; the copy's id, -1
    // when nothing was stored.
    int copyMeasurementFromDb(QSqlDatabase source, int id, int fileVersion);
    void removeMeasurementById(int id);
    // In one statement: all of them go or, when the database refuses, none. False on a refusal.
    bool removeMeasurementsById(const QList<int> &ids);

    int rowById(int id) const;
    QString nameById(int id) const;

    // The stored spectrum with its grid; an empty 48 kHz curve, with a logged complaint, when it cannot be read.
    QelAlgo::ComplexCurve curveForId(int id) const override;
    QMetaObject::Connection onMeasurementVoltageChanged(const QObject *receiver,
                                                        std::function<void(int)> slot) const override;
    // Why the stored spectrum of the id cannot be read, for the user; empty when it can.
    virtual QString curveProblem(int id) const;
    // The stored delay (impulse centre) in ms.
    virtual double computedDelayForId(int id) const;
    // The voltage (V) at which the measurement was taken; 0 when it is unknown.
    virtual double measurementVoltageForId(int id) const;

    // Computed once per id until the next reload.
    double computedImpulseStartForId(int id) const;
    // The grid of the stored spectrum, read once per id until the next reload.
    QelAlgo::SamplingMetaData samplingForId(int id) const;
    // False when the project refuses the write; the stored voltage then stays.
    bool setMeasurementVoltageForId(int id, double voltage);

    QString tableName() const { return m_tableName; }

    static constexpr double DefaultMeasurementVoltage = 2.83;

signals:
    void measurementVoltageChanged(int rowId, double value);
    // After every row added, removed or changed in the table.
    void measurementsWritten();
    // A reload has ended: the list is whole again. Views that keep a selection by id restore it here; between the
    // model's reset and this signal, the rows a view sees are not yet all there.
    void reloaded();

private:
    // The stored spectrum, or an empty curve with the reason in *problem.
    QelAlgo::ComplexCurve readCurve(int id, QString *problem) const;
    // Emits measurementsWritten() for the row unless the caller announces a batch itself.
    bool addMeasurementInternal(const QString &name, const QByteArray &spk, double offset_ms, double voltage,
                                bool announce = true, int *newId = nullptr);
    // Adds a row per channel of the stream, all or none; the number of rows added. Throws SpkReadError.
    int importSpkInternal(const QString &name, const QByteArray &spk);
    // A number column of the id's row, kept in the cache once read; 0 when it cannot be read.
    double read(const QString &column, int id, QHash<int, double> &cache) const;

    QString m_tableName;
    QSqlDatabase m_db;
    // Views ask for the same facts on every refresh; each answer stays until the next reload (or the id's next write).
    mutable QMap<int, double> m_impulseStartCache;
    mutable QHash<int, double> m_delayCache;
    mutable QHash<int, double> m_voltageCache;
    mutable QHash<int, QelAlgo::SamplingMetaData> m_samplingCache;
};
