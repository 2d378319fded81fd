#pragma once

#include "algo/autoeqconfig.h"
#include "system/model/abstractpersistentobject.h"

class AutoEqsModel;
class ListenerObject;

// One automatic EQ of a designer project, a row of "auto_eq": the listener object whose predicted response is its
// source curve and the parameters of its target. Changes of that listener object are announced as changes of the
// source curve.
class AutoEqObject : public AbstractPersistentObject
{
    Q_OBJECT
public:
    enum Column {
        IdColumn = 0,
        NameColumn = 1,
        ListenerObjectColumn = 2,
        LowCutOffFilterCharColumn = 3,
        LowCutOffFreqColumn = 4,
        LowCutOffOrderColumn = 5,
        HighCutOffFilterCharColumn = 6,
        HighCutOffFreqColumn = 7,
        HighCutOffOrderColumn = 8,
        SlopeDbOctaveColumn = 9,
        LogSmoothBwOctFractionColumn = 10,
        MaxBoostDbColumn = 11
    };

    // The cut-offs and slopes that the editor offers.
    static constexpr double MinCutOffHz = 20.0;
    static constexpr double MaxCutOffHz = 24000.0;
    static constexpr double MaxSlopeDbOctave = 20.0;
    // The max boost that the editor offers, in its steps of 0.1 dB.
    static constexpr double MinMaxBoostDb = 0.0;
    static constexpr double MaxMaxBoostDb = 100.0;
    // The smoothing that the editor offers: whole fractions from 1/1 to 1/12 octave.
    static constexpr int MinSmoothingFraction = 1;
    static constexpr int MaxSmoothingFraction = 12;

    AutoEqObject(AutoEqsModel *model, QSqlRecord record);

    // The stored parameters, read anew on every call. A cut-off, slope, smoothing or max boost beyond what the editor
    // offers (a damaged or hand-edited file) is read as the editor shows it, so the curve is the one its shown value
    // promises.
    QelAlgo::AutoEqConfig autoEqConfig() const;
    // Null when none is set or it no longer exists.
    ListenerObject *listenerObject() const;
    QString name() const;
    // Relays the changes of the listener object the row names now, saved or not.
    void updateSourceCurveConnection();
    // The listener object the row names was deleted: the database has set the reference to NULL, and so does the
    // cache, so the next save does not write the old id back; the change of the key is announced.
    void forgetDeletedListenerObject();

signals:
    void sourceCurveChanged();

protected:
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;
    void finishSetting(const QString &key, const QVariant &value) override;

private:
    QMetaObject::Connection m_sourceRelay;
    AutoEqsModel *m_model;
};
