/*
 * Caches an object's database rows by key prefix and writes changes back after a delay. get
 * fetches missing columns through selectRecord; set changes the cache, marks the object pending,
 * restarts the single-shot timer and then signals each affected key. The timer, flush and
 * carryOutSqlNow all save through inTransaction, and m_pending stays true until the change is
 * committed or dropped. Subclasses supply the tables through selectRecord, save and removeFromDb.
 */
#include "system/model/abstractpersistentobject.h"

#include "preset/qelexception.h"
#include "system/model/abstractpersistentobjectsmodel.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>

namespace {
const QString CalcPrefix = QStringLiteral("calc.");
}

AbstractPersistentObject::AbstractPersistentObject(AbstractPersistentObjectsModel *model, QSqlRecord basicRecord)
    : QObject(model)
    , m_model(model)
    , m_saveTimer(this)
{
    // The basic record may hold only some of the columns, so it is marked incomplete and the full
    // row is read when another one is asked for.
    m_cache.insert(QString(), CachedRecord{std::move(basicRecord), false});
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &AbstractPersistentObject::saveTransaction);
}

bool AbstractPersistentObject::isCalculated(const QString &key)
{
    return key.startsWith(CalcPrefix);
}

// "ls.pos_x" gives {"ls", "pos_x"}, and "name" gives {"", "name"}, the empty prefix standing for
// the basic record. Parts after the second are dropped.
QPair<QString, QString> AbstractPersistentObject::splitKey(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('.'));
    if (parts.size() >= 2)
        return {parts.at(0), parts.at(1)};
    return {QString(), key};
}

QVariant AbstractPersistentObject::get(const QString &key) const
{
    if (isCalculated(key))
        return getCalculated(key.mid(CalcPrefix.size()));
    const auto split = splitKey(key);
    CachedRecord &entry = m_cache[split.first];
    if (!entry.complete && !entry.record.contains(split.second))
        complete(split.first, entry);
    const int index = entry.record.indexOf(split.second);
    return index < 0 ? QVariant() : entry.record.value(index);
}

QVariant AbstractPersistentObject::getByColId(int column) const
{
    CachedRecord &entry = m_cache[QString()];
    if (column >= entry.record.count() && !entry.complete)
        complete(QString(), entry);
    return column >= 0 && column < entry.record.count() ? entry.record.value(column) : QVariant();
}

void AbstractPersistentObject::complete(const QString &prefix, CachedRecord &entry) const
{
    QSqlRecord full = selectRecord(prefix);
    // Values already cached may be changes not yet saved: they win over the row read now.
    for (int i = 0; i < entry.record.count(); ++i) {
        const int index = full.indexOf(entry.record.fieldName(i));
        if (index >= 0)
            full.setValue(index, entry.record.value(i));
    }
    // selectRecord may have nothing to give, as for loudspeaker components; the cached columns are
    // then kept.
    if (full.isEmpty() && !entry.record.isEmpty())
        full = entry.record;
    entry.record = full;
    // Set in either case, so that asking again for a column that does not exist costs no further
    // query.
    entry.complete = true;
}

int AbstractPersistentObject::myId() const
{
    return getByColId(0).toInt();
}

// The signals go out after the cache holds the new value, so a slot that calls get sees it. Both
// hooks run even when the value is unchanged and nothing is emitted.
void AbstractPersistentObject::set(const QString &key, QVariant value)
{
    prepareSetting(key, value);
    const QSet<QString> changed = setInternal(key, value);
    for (const QString &k : changed)
        emit somethingChanged(k);
    finishSetting(key, value);
}

QSet<QString> AbstractPersistentObject::setInternal(const QString &key, const QVariant &value)
{
    // Besides sparing needless saves, get loads the row here; without that setInCache could find
    // no column to write to.
    if (get(key) == value)
        return {};
    if (isCalculated(key)) {
        // A calculated value has no column of its own, so nothing is cached or marked pending
        // here; that is up to setCalculated.
        QSet<QString> keys = setCalculated(key.mid(CalcPrefix.size()), value);
        keys.insert(key);
        return keys;
    }
    setInCache(key, value);
    markPending();
    // Each change restarts the delay, so a quick burst of changes ends in one save, SaveDelayMs
    // after the last.
    m_saveTimer.start();
    const QStringList affected = fieldsAffectedBy(key);
    QSet<QString> keys(affected.begin(), affected.end());
    keys.insert(key);
    return keys;
}

void AbstractPersistentObject::setInCache(const QString &key, const QVariant &value)
{
    const auto split = splitKey(key);
    QSqlRecord &record = m_cache[split.first].record;
    const int index = record.indexOf(split.second);
    if (index >= 0)
        record.setValue(index, value);
}

// An entry already cached is returned as it is, even if incomplete, so the empty prefix can give
// just the columns passed to the constructor, with later changes.
const QSqlRecord &AbstractPersistentObject::recordForTable(const QString &prefix) const
{
    auto it = m_cache.find(prefix);
    if (it == m_cache.end())
        it = m_cache.insert(prefix, CachedRecord{selectRecord(prefix), true});
    return it->record;
}

// Failures thrown as QelException or std::exception are logged and turned into false; anything
// else is rolled back and passed on to the caller.
bool AbstractPersistentObject::inTransaction(const std::function<void()> &body, const QString &what,
                                             const QString &tail)
{
    QSqlDatabase db = m_model->database();
    if (!db.transaction()) {
        qCritical().noquote() << what << myId() << ": cannot begin a transaction:" << db.lastError().text();
        return false;
    }
    try {
        body();
    } catch (const QelException &e) {
        qCritical().noquote() << e.message();
        db.rollback();
        return false;
    } catch (const std::exception &e) {
        qCritical().noquote() << what << myId() << ":" << e.what();
        db.rollback();
        return false;
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        qCritical().noquote() << what << myId() << tail << db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

void AbstractPersistentObject::saveTransaction()
{
    m_saveTimer.stop();
    // On failure m_pending stays true, so a later flush tries again.
    if (inTransaction([this] { save(); }, QStringLiteral("Failed saving"), QStringLiteral("to db!")))
        m_pending = false;
}

void AbstractPersistentObject::markPending()
{
    m_pending = true;
    m_model->notePendingSave(this);
}

void AbstractPersistentObject::discardPendingSave()
{
    m_saveTimer.stop();
    m_pending = false;
}

bool AbstractPersistentObject::flush()
{
    if (m_pending)
        saveTransaction();
    return !m_pending;
}

bool AbstractPersistentObject::remove()
{
    const int id = myId();
    qDebug().noquote() << "Removing #" << id << "...";
    if (!inTransaction([this] { removeFromDb(); }, QStringLiteral("Failed removing"),
                       QStringLiteral("from db!")))
        return false;
    // The row is gone, so a save still waiting must not run. This comes after the commit because a
    // failed removal has to keep the change.
    m_saveTimer.stop();
    m_pending = false;
    m_model->updateCache();
    return true;
}

bool AbstractPersistentObject::carryOutSqlNow(const std::function<void()> &work)
{
    const bool hadPending = m_pending;
    m_saveTimer.stop();
    const bool ok = inTransaction(
        [&] {
            // The waiting change goes first, so that work finds it in the database, and in the
            // same transaction, so that both are kept or neither.
            if (hadPending)
                save();
            work();
        },
        QStringLiteral("Failed carrying out sql on %1:").arg(QString::fromLatin1(metaObject()->className())),
        QString());
    if (ok)
        m_pending = false;
    else if (m_pending)
        // The change waiting for its save went down with the work; it is tried again on its own.
        m_saveTimer.start();
    return ok;
}

// Replaces the whole entry, unsaved values included, without signals or a save; being marked
// complete, it is not filled up from the database.
void AbstractPersistentObject::restoreRecord(const QString &prefix, const QSqlRecord &record)
{
    m_cache.insert(prefix, CachedRecord {record, true});
}

void AbstractPersistentObject::prepareSetting(const QString &, const QVariant &) {}

void AbstractPersistentObject::finishSetting(const QString &, const QVariant &) {}

QVariant AbstractPersistentObject::getCalculated(const QString &) const
{
    return QVariant();
}

QSet<QString> AbstractPersistentObject::setCalculated(const QString &, const QVariant &)
{
    return {};
}
