/*
 * Lists the rows of "auto_eq" and creates new ones, with or without a listener object as their
 * source. An insert goes straight to the database, and updateCache then builds the object for the
 * new row. When the listener objects model removes rows, each EQ that names a vanished one drops
 * its reference. The column order here and the numbers in AutoEqObject::Column have to agree.
 */
#include "system/model/autoeqsmodel.h"

#include "preset/qelexception.h"
#include "system/model/autoeqobject.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

AutoEqsModel::AutoEqsModel(QSqlDatabase db, ListenerObjectsModel *listenerObjects, QObject *parent)
    : AbstractPersistentObjectsModel(std::move(db), parent)
    , m_listenerObjects(listenerObjects)
{
    // The signal comes after the rows have left the listener model, so rowById no longer finds
    // their ids.
    if (m_listenerObjects)
        connect(m_listenerObjects, &QAbstractItemModel::rowsRemoved, this,
                &AutoEqsModel::forgetRemovedListenerObjects);
}

void AutoEqsModel::forgetRemovedListenerObjects()
{
    // The removed ids can no longer be read, so all EQs are checked. If listener object 5 is gone,
    // an EQ naming 5 gets row -1 and forgets it, while one naming 4 stays as it is. A null
    // reference is skipped, as it has nothing to lose.
    for (int row = 0; row < rowCount(); ++row) {
        AutoEqObject *eq = autoEqObject(row);
        const QVariant listenerId = eq->getByColId(AutoEqObject::ListenerObjectColumn);
        if (!listenerId.isNull() && m_listenerObjects->rowById(listenerId.toInt()) < 0)
            eq->forgetDeletedListenerObject();
    }
}

AutoEqObject *AutoEqsModel::autoEqObject(int row) const
{
    // The cast holds because the rows are built by createObject, which makes nothing but
    // AutoEqObject; a null pointer stays null.
    return static_cast<AutoEqObject *>(object(row));
}

int AutoEqsModel::addDefaultEq()
{
    qDebug() << "Creating default Auto EQ";
    // The null variant is stored as NULL, so the new EQ starts without a source.
    return addEqInternal(tr("My Auto EQ"), QVariant(QVariant::Int));
}

int AutoEqsModel::addEqForListenerObject(const ListenerObject *listener)
{
    if (!listener) {
        qWarning() << "Cannot create an Auto EQ for no listener object";
        return 0;
    }
    const QString name = listener->getByColId(2).toString();
    qDebug() << "Creating Auto EQ for" << name << "(#" << listener->myId() << ")";
    return addEqInternal(tr("Auto EQ for %1").arg(name), listener->myId());
}

int AutoEqsModel::addEqInternal(const QString &name, const QVariant &listenerObjectId)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "INSERT INTO auto_eq(name, listener_object_id, low_cut_off_filter_char, low_cut_off_freq, low_cut_off_order, "
        "high_cut_off_filter_char, high_cut_off_freq, high_cut_off_order, slope_db_octave, "
        "log_smooth_bw_oct_fraction, max_boost_db) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
    // Values are bound by position and must follow the column list above; the id is left to the
    // database.
    query.addBindValue(name);
    query.addBindValue(listenerObjectId);
    query.addBindValue(2);
    // The numeric defaults lie within the limits of AutoEqObject, so autoEqConfig reads them
    // unclamped: cut-offs of 100 and 20000 Hz, no slope, smoothing of 1/3 octave and 20 dB of
    // boost.
    query.addBindValue(100.0);
    query.addBindValue(4);
    query.addBindValue(2);
    query.addBindValue(20000.0);
    query.addBindValue(4);
    query.addBindValue(0.0);
    query.addBindValue(3.0);
    query.addBindValue(20.0);
    if (!query.exec()) {
        qCritical().noquote() << "Inserting Auto EQ failed:" << query.lastError().text();
        return 0;
    }
    // The row already exists at this point, so a failed refresh is only logged and the new id
    // still returned.
    try {
        updateCache();
    } catch (const QelException &e) {
        qCritical().noquote() << "Failed to list the new Auto EQ:" << e.message();
    }
    return query.lastInsertId().toInt();
}

int AutoEqsModel::columnCount(const QModelIndex &) const
{
    // Must equal the length of basicColumns: the base class announces changes up to columnCount()
    // - 1, here column 11.
    return 12;
}

AbstractPersistentObjectsModel::ObjectPtr AutoEqsModel::createObject(const QSqlRecord &record)
{
    return QelTools::make_qup<AutoEqObject>(this, record);
}

QString AutoEqsModel::tableName() const
{
    return QStringLiteral("auto_eq");
}

QStringList AutoEqsModel::basicColumns() const
{
    return {QStringLiteral("id"),
            QStringLiteral("name"),
            QStringLiteral("listener_object_id"),
            QStringLiteral("low_cut_off_filter_char"),
            QStringLiteral("low_cut_off_freq"),
            QStringLiteral("low_cut_off_order"),
            QStringLiteral("high_cut_off_filter_char"),
            QStringLiteral("high_cut_off_freq"),
            QStringLiteral("high_cut_off_order"),
            QStringLiteral("slope_db_octave"),
            QStringLiteral("log_smooth_bw_oct_fraction"),
            QStringLiteral("max_boost_db")};
}
