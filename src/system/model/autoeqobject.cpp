#include "system/model/autoeqobject.h"

#include "sql/sqlhelper.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {

// A stored number as a spin box of that range shows it: clamped, and not a number at the top of the range.
double asShownBetween(double value, double lowest, double highest)
{
    return std::isnan(value) ? highest : std::clamp(value, lowest, highest);
}

} // namespace

AutoEqObject::AutoEqObject(AutoEqsModel *model, QSqlRecord record)
    : AbstractPersistentObject(model, std::move(record))
    , m_model(model)
{
    updateSourceCurveConnection();
}

QelAlgo::AutoEqConfig AutoEqObject::autoEqConfig() const
{
    // The columns are NOT NULL: every stored field replaces the configuration's own start value.
    QelAlgo::AutoEqConfig config;
    // A value beyond what the editor offers (a damaged or hand-edited file) is read as the editor shows it, so the
    // curve is the one its shown value promises: no corner beyond the Nyquist frequency or below 0 Hz, no limit that
    // turns the correction into a flat cut.
    config.lowCutOffFilterChar = QelAlgo::IirFilter::FilterChar(getByColId(LowCutOffFilterCharColumn).toInt());
    config.lowCutOffFreq = asShownBetween(getByColId(LowCutOffFreqColumn).toDouble(), MinCutOffHz, MaxCutOffHz);
    config.lowCutOffOrder = getByColId(LowCutOffOrderColumn).toInt();
    config.highCutOffFilterChar = QelAlgo::IirFilter::FilterChar(getByColId(HighCutOffFilterCharColumn).toInt());
    config.highCutOffFreq = asShownBetween(getByColId(HighCutOffFreqColumn).toDouble(), MinCutOffHz, MaxCutOffHz);
    config.highCutOffOrder = getByColId(HighCutOffOrderColumn).toInt();
    config.slopeDbOctave
        = asShownBetween(getByColId(SlopeDbOctaveColumn).toDouble(), -MaxSlopeDbOctave, MaxSlopeDbOctave);
    // Its box shows the stored number rounded to a whole fraction, or the nearest end of its range.
    config.logSmoothBwOctFraction
        = std::clamp(getByColId(LogSmoothBwOctFractionColumn).toInt(), MinSmoothingFraction, MaxSmoothingFraction);
    config.maxBoostDb = asShownBetween(getByColId(MaxBoostDbColumn).toDouble(), MinMaxBoostDb, MaxMaxBoostDb);
    return config;
}

ListenerObject *AutoEqObject::listenerObject() const
{
    const ListenerObjectsModel *listeners = m_model->listenerObjectsModel();
    if (!listeners)
        return nullptr;
    const int id = getByColId(ListenerObjectColumn).toInt();
    return listeners->listenerObject(listeners->rowById(id));
}

QString AutoEqObject::name() const
{
    return getByColId(NameColumn).toString();
}

void AutoEqObject::updateSourceCurveConnection()
{
    disconnect(m_sourceRelay);
    if (ListenerObject *listener = listenerObject())
        m_sourceRelay =
            connect(listener, &AbstractPersistentObject::somethingChanged, this, &AutoEqObject::sourceCurveChanged);
}

void AutoEqObject::forgetDeletedListenerObject()
{
    const QString key = QStringLiteral("listener_object_id");
    setInCache(key, QVariant(QVariant::Int));
    updateSourceCurveConnection();
    // What shows the source (the spectrum's model curve, the editor's selector) still shows the deleted one.
    emit somethingChanged(key);
}

void AutoEqObject::removeFromDb()
{
    QSqlDatabase db = persistentModel()->database();
    QSqlQuery speakers(db);
    speakers.prepare(QStringLiteral("DELETE FROM auto_eq_speakers WHERE auto_eq_id=?;"));
    speakers.addBindValue(myId());
    SqlHelper::execOrThrow(speakers);
    QSqlQuery eq(db);
    eq.prepare(QStringLiteral("DELETE FROM auto_eq WHERE id=?;"));
    eq.addBindValue(myId());
    SqlHelper::execOrThrow(eq);
}

void AutoEqObject::save()
{
    SqlHelper::updateOrThrow(persistentModel()->database(), recordForTable(QString()), QStringLiteral("auto_eq"));
    updateSourceCurveConnection();
}

void AutoEqObject::finishSetting(const QString &key, const QVariant &value)
{
    AbstractPersistentObject::finishSetting(key, value);
    // The model curve is computed from the listener object the row names now, before the row is saved (or when saving
    // fails): the relay must follow the same object, or a move of the new source would leave the curve stale.
    if (key == QLatin1String("listener_object_id"))
        updateSourceCurveConnection();
}

QSqlRecord AutoEqObject::selectRecord(const QString &) const
{
    return QSqlRecord();
}

QStringList AutoEqObject::fieldsAffectedBy(const QString &) const
{
    return {};
}
