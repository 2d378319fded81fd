/*
 * Keeps the listener objects of a project in step with their database rows: it creates, copies,
 * lists, checks and displays them. Adding and cloning write the object row and its shape rows in
 * one transaction, then refresh the cache so that the new object appears. createObject turns a row
 * into the class for its type, and the other methods work on those objects. Fixed column numbers
 * tie these steps to the order in basicColumns.
 */
#include "system/model/listenerobjectsmodel.h"

#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/model/listenerareaannularsector.h"
#include "system/model/listenerarearect.h"
#include "system/model/listenerarearighttrapezium.h"
#include "system/model/listenerareasector.h"
#include "system/model/listenerareatrapezium.h"
#include "system/model/listenerposition.h"
#include "system/model/scenario.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>

namespace {

using ZubSystem::ListenerObjectType;

// What a new object of one type starts with. newName is stored in the row, while displayName is
// only shown. Both are marked for translation here and translated by tr() when used.
struct TypeInfo
{
    const char *newName;
    const char *displayName;
    // Default shape rows, vertex 0 first: (pos_x, pos_y, pos_z).
    std::vector<std::array<double, 3>> vertices;
};

const TypeInfo *typeInfo(int type)
{
    // Indexed by the object_type value, so the entries must stay in the order of
    // ListenerObjectType. The columns mean what the shape class reads: {10, 7, 0}, {0, 11, 0} is
    // length 10, front width 7, dz 0 and back width 11. A position has no shape rows.
    static const TypeInfo types[] = {
        {QT_TRANSLATE_NOOP("ListenerObjectsModel", "Position"), QT_TRANSLATE_NOOP("ListenerObjectsModel", "Position"),
         {}},
        {QT_TRANSLATE_NOOP("ListenerObjectsModel", "Rectangle"),
         QT_TRANSLATE_NOOP("ListenerObjectsModel", "Rectangular Area"),
         {{10, 10, 0}}},
        {QT_TRANSLATE_NOOP("ListenerObjectsModel", "Trapezium"),
         QT_TRANSLATE_NOOP("ListenerObjectsModel", "Trapezoidal Area"),
         {{10, 7, 0}, {0, 11, 0}}},
        {QT_TRANSLATE_NOOP("ListenerObjectsModel", "Right Trapezium"),
         QT_TRANSLATE_NOOP("ListenerObjectsModel", "Right Trapezoidal Area"),
         {{10, 7, 0}, {0, 11, 0}}},
        {QT_TRANSLATE_NOOP("ListenerObjectsModel", "Circular Sector"),
         QT_TRANSLATE_NOOP("ListenerObjectsModel", "Circular Sector Area"),
         {{7, 90, 0}}},
        {QT_TRANSLATE_NOOP("ListenerObjectsModel", "Annular Sector"),
         QT_TRANSLATE_NOOP("ListenerObjectsModel", "Circular Sector Area"),
         {{5, 90, 0}, {10, 0, 0}}},
    };
    // The range check comes first because the type may be a number outside the table; callers must
    // handle null.
    return type >= 0 && type < int(std::size(types)) ? &types[type] : nullptr;
}

} // namespace

ListenerObjectsModel::ListenerObjectsModel(QSqlDatabase db, Scenario *scenario, QObject *parent)
    : AbstractPersistentObjectsModel(std::move(db), parent)
    , m_scenario(scenario)
{
}

ListenerObject *ListenerObjectsModel::listenerObject(int row) const
{
    // The cast relies on createObject building nothing but ListenerObject subclasses.
    return static_cast<ListenerObject *>(object(row));
}

QString ListenerObjectsModel::nameForObjectType(int type)
{
    const TypeInfo *info = typeInfo(type);
    return info ? tr(info->displayName) : tr("-- unknown --");
}

QString ListenerObjectsModel::nameOfClone(const QString &name)
{
    // Names nest when a clone is cloned: the old name, quotes included, goes inside new quotes.
    return tr("Clone of \"%1\"").arg(name);
}

int ListenerObjectsModel::addListenerObject(int type)
{
    const TypeInfo *info = typeInfo(type);
    const QString name = info ? tr(info->newName) : QString();
    // The colour counter, the object row and the shape rows are written in one transaction, so a
    // failing insert does not leave an object without its shape.
    const int id = runInTransaction("Inserting ListenerObject failed:", [&] {
        QSqlQuery insert(database());
        insert.prepare(QStringLiteral("INSERT INTO listener_object(object_type, name, pos_x, pos_y, pos_z, dir_phi, "
                                      "colour) VALUES (?, ?, 0.0, 0.0, 1.5, 0.0, ?);"));
        insert.addBindValue(type);
        insert.addBindValue(name);
        // The value read colours this object and its successor is stored for the next: a counter
        // of 4 takes colour 4 and leaves 5.
        const int n = m_scenario->get(QStringLiteral("listener_colour_index")).toInt();
        // A stored counter at the top of the range (a damaged file) starts again rather than overflowing.
        m_scenario->set(QStringLiteral("listener_colour_index"), n < std::numeric_limits<int>::max() ? n + 1 : 0);
        // Values are bound by position, so the colour has to come after type and name.
        insert.addBindValue(Palette::getColour(n).name());
        SqlHelper::execOrThrow(insert);
        const int newId = insert.lastInsertId().toInt();
        if (!info)
            return newId;
        for (size_t vertex = 0; vertex < info->vertices.size(); ++vertex) {
            const auto &v = info->vertices[vertex];
            QSqlQuery geometry(database());
            // arg() formats numbers in the C locale, so a fraction gets a decimal point whatever
            // the user's language. The owner's id is the one bound value.
            geometry.prepare(QStringLiteral("INSERT INTO listener_object_geometry(listener_object_id, vertex_no, "
                                            "pos_x, pos_y, pos_z) VALUES (?, %1, %2, %3, %4);")
                                 .arg(vertex)
                                 .arg(v[0])
                                 .arg(v[1])
                                 .arg(v[2]));
            geometry.addBindValue(newId);
            SqlHelper::execOrThrow(geometry);
        }
        return newId;
    });
    // The cache is refreshed only after the transaction has succeeded; a negative id means there
    // is nothing new to load.
    if (id >= 0)
        updateCache();
    return id;
}

int ListenerObjectsModel::cloneObject(const ListenerObject *object)
{
    if (!object)
        return -1;
    // The colour is copied with the row, so cloning does not advance the scenario's colour
    // counter.
    const int id = runInTransaction("Cloning ListenerObject failed:", [&] {
        QSqlRecord row = object->record();
        // Column 0 is the id. Fields marked as not generated are left out of SQL built from a
        // record, so the database assigns a new id.
        row.setGenerated(0, false);
        row.setValue(2, nameOfClone(object->getByColId(2).toString()));
        const int newId = SqlHelper::insertOrThrow(database(), row, tableName());
        const std::vector<QSqlRecord> shapes = object->geometryRecords();
        for (size_t vertex = 0; vertex < shapes.size(); ++vertex) {
            QSqlRecord shape = shapes[vertex];
            QSqlField vertexNo(QStringLiteral("vertex_no"), QVariant::Int);
            // The number comes from the place in the list, so geometryRecords must return vertex 0
            // first.
            vertexNo.setValue(int(vertex));
            shape.append(vertexNo);
            QSqlField owner(QStringLiteral("listener_object_id"), QVariant::Int);
            owner.setValue(newId);
            shape.append(owner);
            // A cached shape row may hold only the columns its class uses. The "geom2" row of a
            // trapezium has just pos_y, so pos_x and pos_z are added as 0, as in the default rows.
            for (const char *column : {"pos_x", "pos_y", "pos_z"}) {
                if (shape.contains(QLatin1String(column)))
                    continue;
                QSqlField zero(QLatin1String(column), QVariant::Double);
                zero.setValue(0.0);
                shape.append(zero);
            }
            SqlHelper::insertOrThrow(database(), shape, QStringLiteral("listener_object_geometry"));
        }
        return newId;
    });
    if (id >= 0)
        updateCache();
    return id;
}

std::vector<ListenerAreaObject *> ListenerObjectsModel::listenerAreas() const
{
    std::vector<ListenerAreaObject *> areas;
    for (int row = 0; row < rowCount(); ++row) {
        // qobject_cast gives null for an object of another kind, which filters out the positions.
        if (auto *area = qobject_cast<ListenerAreaObject *>(listenerObject(row)))
            areas.push_back(area);
    }
    return areas;
}

std::vector<ListenerPosition *> ListenerObjectsModel::listenerPositions() const
{
    std::vector<ListenerPosition *> positions;
    for (int row = 0; row < rowCount(); ++row) {
        if (auto *position = qobject_cast<ListenerPosition *>(listenerObject(row)))
            positions.push_back(position);
    }
    return positions;
}

bool ListenerObjectsModel::validateAreas() const
{
    for (const ListenerAreaObject *area : listenerAreas()) {
        if (!area->validate())
            return false;
    }
    return true;
}

bool ListenerObjectsModel::validatePositions(QString *reason) const
{
    for (const ListenerPosition *position : listenerPositions()) {
        // pos() converts to float, so a stored 1e39, finite as a double, becomes infinite and is
        // rejected here.
        const QVector3D p = position->pos();
        const bool placed = std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
        // The aim line in the plan and the side view's section through the seat follow the direction.
        const bool aimed = std::isfinite(position->dirPhi_deg());
        if (placed && aimed)
            continue;
        const QString name = position->get(QStringLiteral("name")).toString();
        // When both checks fail, the coordinates are the reason given.
        const QString why = placed
            ? tr("The listener position \"%1\" has a direction that is no usable number.").arg(name)
            : tr("The listener position \"%1\" has coordinates that are no usable numbers.").arg(name);
        qDebug().noquote() << why;
        if (reason)
            *reason = why;
        return false;
    }
    return true;
}

QVariant ListenerObjectsModel::data(const QModelIndex &index, int role) const
{
    if (role == ObjectRole)
        return QVariant::fromValue(listenerObject(index.row()));
    if (role == IdRole)
        return idByRow(index.row());
    if (index.column() == NameColumn && (role == Qt::DecorationRole || role == Qt::ToolTipRole)) {
        const ListenerObject *o = listenerObject(index.row());
        if (!o)
            return QVariant();
        if (role == Qt::ToolTipRole)
            return nameForObjectType(o->type());
        const QSize size(IconSize, IconSize);
        // QIcon keeps the proportions and may return less than the size asked for: a 32 x 20
        // picture comes back as about 18 x 11. Padding gives the icons of all rows the same size,
        // so the names line up.
        return QelGui::padPixmapToSize(o->icon().pixmap(size, QIcon::Normal, QIcon::Off), size);
    }
    return AbstractPersistentObjectsModel::data(index, role);
}

AbstractPersistentObjectsModel::ObjectPtr ListenerObjectsModel::createObject(const QSqlRecord &record)
{
    // Column 1 is object_type. A null or non-numeric value converts to 0 and so yields a position,
    // not the exception below.
    switch (record.value(1).toInt()) {
    case ZubSystem::Position:
        return QelTools::make_qup<ListenerPosition>(this, record);
    case ZubSystem::Rectangle:
        return QelTools::make_qup<ListenerAreaRect>(this, record);
    case ZubSystem::Trapezium:
        return QelTools::make_qup<ListenerAreaTrapezium>(this, record);
    case ZubSystem::RightTrapezium:
        return QelTools::make_qup<ListenerAreaRightTrapezium>(this, record);
    case ZubSystem::CircularSector:
        return QelTools::make_qup<ListenerAreaSector>(this, record);
    case ZubSystem::AnnularSector:
        return QelTools::make_qup<ListenerAreaAnnularSector>(this, record);
    default:
        throw ProjectDataInconsistency(QStringLiteral("Unknown ListenerObject type %1").arg(record.value(1).toInt()));
    }
}

QString ListenerObjectsModel::tableName() const
{
    return QStringLiteral("listener_object");
}

QStringList ListenerObjectsModel::basicColumns() const
{
    // The order is part of the contract: createObject reads column 1, cloneObject uses 0 and 2,
    // and NameColumn is 2.
    return {QStringLiteral("id"),    QStringLiteral("object_type"), QStringLiteral("name"),
            QStringLiteral("pos_x"), QStringLiteral("pos_y"),       QStringLiteral("pos_z"),
            QStringLiteral("dir_phi"), QStringLiteral("colour")};
}

int ListenerObjectsModel::columnCount(const QModelIndex &) const
{
    // Must equal the number of names in basicColumns.
    return 8;
}

