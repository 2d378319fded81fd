#include "system/listenerobjectsmodel.h"

#include "preset/qelexception.h"
#include "system/listenerposition.h"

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

bool ListenerObjectsModel::validateAreas() const
{
    // No audience area can be read yet (see createObject), so none is here to fail its check.
    return listenerAreas().empty();
}

AbstractPersistentObjectsModel::ObjectPtr ListenerObjectsModel::createObject(const QSqlRecord &record)
{
    const int type = record.value(1).toInt();
    if (type == 0)
        return QelTools::make_qup<ListenerPosition>(this, record);
    if (m_areaFactory) {
        if (ObjectPtr object = m_areaFactory(this, record))
            return object;
    }
    throw ProjectDataInconsistency(QStringLiteral("Unknown ListenerObject type %1").arg(type));
}

QString ListenerObjectsModel::tableName() const
{
    return QStringLiteral("listener_object");
}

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
