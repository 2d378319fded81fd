/*
 * Keeps the listener_object table and its geometry rows in step with typed objects. Adding and
 * cloning both pass a body to insertInTransaction, which commits the object row and its vertex
 * rows together, refreshes the row cache and hands back the new id. createObject turns a row into
 * the class its type number calls for; typeName and defaultShape use the same numbers, so the
 * three switches have to change together.
 */
#include "system/listenerobjectsmodel.h"

#include "modelgui/palette.h"
#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/listenerareaannularsector.h"
#include "system/listenerarearect.h"
#include "system/listenerarearighttrapezium.h"
#include "system/listenerareasector.h"
#include "system/listenerposition.h"
#include "system/scenario.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

namespace {
struct Vertex
{
    int no;
    double x, y, z;
};

QString typeName(int type)
{
    switch (type) {
    case 0: return ListenerObjectsModel::tr("Position");
    case 1: return ListenerObjectsModel::tr("Rectangle");
    case 2: return ListenerObjectsModel::tr("Trapezium");
    case 3: return ListenerObjectsModel::tr("Right Trapezium");
    case 4: return ListenerObjectsModel::tr("Circular Sector");
    case 5: return ListenerObjectsModel::tr("Annular Sector");
    default: return QString();
    }
}

// Type 0, a bare position, has no geometry rows, so its list is empty, as it is for an unknown
// type.
QVector<Vertex> defaultShape(int type)
{
    switch (type) {
    case 1: return {{0, 10, 10, 0}};
    // Both trapezium types start with vertex 0 = (10, 7, 0); read as in ListenerAreaTrapezium that
    // is length 10, front width 7 and rise 0, with vertex 1 carrying the back width 11 in y.
    case 2:
    case 3: return {{0, 10, 7, 0}, {1, 0, 11, 0}};
    case 4: return {{0, 7, 90, 0}};
    case 5: return {{0, 5, 90, 0}, {1, 10, 0, 0}};
    default: return {};
    }
}
} // namespace

ListenerObjectsModel::ListenerObjectsModel(QSqlDatabase db, Scenario *scenario, QObject *parent)
    : AbstractPersistentObjectsModel(std::move(db), parent)
    , m_scenario(scenario)
{
}

ListenerObject *ListenerObjectsModel::listenerObject(int row) const
{
    return static_cast<ListenerObject *>(object(row));
}

std::vector<ListenerObject *> ListenerObjectsModel::listenerAreas() const
{
    std::vector<ListenerObject *> areas;
    for (int row = 0; row < rowCount(); ++row) {
        ListenerObject *object = listenerObject(row);
        if (!qobject_cast<ListenerPosition *>(object))
            areas.push_back(object);
    }
    return areas;
}

// The static_cast depends on createObject making nothing but area classes for the types other than
// ListenerPosition. Stops at the first area that fails; a model without areas is valid.
bool ListenerObjectsModel::validateAreas() const
{
    for (ListenerObject *area : listenerAreas()) {
        if (!static_cast<ListenerAreaObject *>(area)->validate())
            return false;
    }
    return true;
}

int ListenerObjectsModel::insertInTransaction(const char *failText, const std::function<int()> &body)
{
    QSqlDatabase db = database();
    if (!db.transaction()) {
        qCritical().noquote() << failText << db.lastError().text();
        return -1;
    }
    int id = -1;
    try {
        id = body();
    } catch (const QelException &e) {
        qCritical().noquote() << failText << e.message();
        db.rollback();
        // The body may have advanced listener_colour_index, so after the rollback the scenario's
        // cached values must not be used any more.
        if (m_scenario)
            m_scenario->clearCache();
        return -1;
    }
    if (!db.commit()) {
        qCritical().noquote() << failText << db.lastError().text();
        db.rollback();
        return -1;
    }
    // Comes after the commit, so that the cache is built from rows that are there to stay.
    updateCache();
    return id;
}

int ListenerObjectsModel::addListenerObject(int type)
{
    return insertInTransaction("Inserting ListenerObject failed:", [&] {
        QSqlQuery query(database());
        query.prepare(QStringLiteral("INSERT INTO listener_object(object_type, name, pos_x, pos_y, pos_z, dir_phi, "
                                     "colour) VALUES (?, ?, 0.0, 0.0, 1.5, 0.0, ?);"));
        query.addBindValue(type);
        query.addBindValue(typeName(type));
        int n = 0;
        if (m_scenario) {
            // The stored index picks this object's colour and moves on by one: with 4 stored, the
            // object gets colour 4 and 5 is kept for the next. Without a scenario it is colour 0.
            n = m_scenario->get(QStringLiteral("listener_colour_index")).toInt();
            m_scenario->set(QStringLiteral("listener_colour_index"), n + 1);
        }
        query.addBindValue(Palette::getColour(n).name());
        SqlHelper::execOrThrow(query);
        const int id = query.lastInsertId().toInt();
        for (const Vertex &v : defaultShape(type)) {
            QSqlQuery vertex(database());
            vertex.prepare(QStringLiteral("INSERT INTO listener_object_geometry(listener_object_id, vertex_no, pos_x, "
                                          "pos_y, pos_z) VALUES (?, ?, ?, ?, ?);"));
            vertex.addBindValue(id);
            vertex.addBindValue(v.no);
            vertex.addBindValue(v.x);
            vertex.addBindValue(v.y);
            vertex.addBindValue(v.z);
            SqlHelper::execOrThrow(vertex);
        }
        return id;
    });
}

int ListenerObjectsModel::cloneObject(const ListenerObject *object)
{
    if (!object)
        return -1;
    return insertInTransaction("Cloning ListenerObject failed:", [&] {
        QSqlRecord record = object->record();
        // Qt leaves fields marked as not generated out of the statements it builds, so the copy
        // gets an id of its own instead of the source's.
        record.setGenerated(0, false);
        record.setValue(2, nameOfClone(object->getByColId(2).toString()));
        const int id = SqlHelper::insertOrThrow(database(), record, tableName());
        int vertexNo = 0;
        // Each record is a copy, so the source object stays as it is. Vertices are numbered afresh
        // from 0 in the order geometryRecords gives them.
        for (QSqlRecord vertex : object->geometryRecords()) {
            QSqlField no(QStringLiteral("vertex_no"), QVariant::Int);
            no.setValue(vertexNo++);
            vertex.append(no);
            QSqlField owner(QStringLiteral("listener_object_id"), QVariant::Int);
            owner.setValue(id);
            vertex.append(owner);
            // Geometry columns missing from the shape's record go in as 0.0, so that the new row
            // has a value in each of them.
            for (const QString &column : ListenerAreaObject::GeometryColumns) {
                if (!vertex.contains(column)) {
                    QSqlField field(column, QVariant::Double);
                    field.setValue(0.0);
                    vertex.append(field);
                }
            }
            SqlHelper::insertOrThrow(database(), vertex, QStringLiteral("listener_object_geometry"));
        }
        return id;
    });
}

QString ListenerObjectsModel::nameOfClone(const QString &name)
{
    return tr("Clone of \"%1\"").arg(name);
}

AbstractPersistentObjectsModel::ObjectPtr ListenerObjectsModel::createObject(const QSqlRecord &record)
{
    const int type = record.value(1).toInt();
    switch (type) {
    case 0: return QelTools::make_qup<ListenerPosition>(this, record);
    case 1: return QelTools::make_qup<ListenerAreaRect>(this, record);
    case 2: return QelTools::make_qup<ListenerAreaTrapezium>(this, record);
    case 3: return QelTools::make_qup<ListenerAreaRightTrapezium>(this, record);
    case 4: return QelTools::make_qup<ListenerAreaSector>(this, record);
    case 5: return QelTools::make_qup<ListenerAreaAnnularSector>(this, record);
    default: break;
    }
    throw ProjectDataInconsistency(QStringLiteral("Unknown ListenerObject type %1").arg(type));
}

QString ListenerObjectsModel::tableName() const
{
    return QStringLiteral("listener_object");
}

// Positions matter: createObject reads the type at 1, and cloneObject touches the id at 0 and the
// name at 2. columnCount must equal the length of this list.
QStringList ListenerObjectsModel::basicColumns() const
{
    return {QStringLiteral("id"),    QStringLiteral("object_type"), QStringLiteral("name"),
            QStringLiteral("pos_x"), QStringLiteral("pos_y"),       QStringLiteral("pos_z"),
            QStringLiteral("dir_phi"), QStringLiteral("colour")};
}

int ListenerObjectsModel::columnCount(const QModelIndex &) const
{
    return 8;
}
