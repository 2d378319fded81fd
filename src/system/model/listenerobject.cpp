/*
 * Gives typed access to the basic row of a listener object and writes it back to the model's
 * table. Reads come from the cached record; save updates the table from that record, and
 * removeFromDb deletes by id. The last two methods are empty defaults for objects without further
 * rows or dependent fields.
 */
#include "system/model/listenerobject.h"

#include "sql/sqlhelper.h"
#include "system/model/abstractpersistentobjectsmodel.h"

#include <QSqlQuery>

ListenerObject::ListenerObject(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : AbstractPersistentObject(model, std::move(record))
{
}

QVector3D ListenerObject::pos() const
{
    return QVector3D(get(QStringLiteral("pos_x")).toFloat(), get(QStringLiteral("pos_y")).toFloat(),
                     get(QStringLiteral("pos_z")).toFloat());
}

int ListenerObject::type() const
{
    return get(QStringLiteral("object_type")).toInt();
}

QColor ListenerObject::colour() const
{
    return QColor(get(QStringLiteral("colour")).toString());
}

const QSqlRecord &ListenerObject::record() const
{
    // The empty prefix selects the basic row.
    return recordForTable(QString());
}

// QColor::name() gives "#rrggbb", so an alpha value is not kept.
void ListenerObject::setColour(const QColor &colour)
{
    set(QStringLiteral("colour"), colour.name());
}

void ListenerObject::removeFromDb()
{
    QSqlQuery query(persistentModel()->database());
    // SQL cannot bind a table name, so it is put into the text while the id is bound.
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE id=?;").arg(persistentModel()->tableName()));
    query.addBindValue(myId());
    SqlHelper::execOrThrow(query);
}

void ListenerObject::save()
{
    SqlHelper::updateOrThrow(persistentModel()->database(), record(), persistentModel()->tableName());
}

QSqlRecord ListenerObject::selectRecord(const QString &) const
{
    return QSqlRecord();
}

QStringList ListenerObject::fieldsAffectedBy(const QString &) const
{
    return {};
}
