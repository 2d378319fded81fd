/*
 * Routes model and object signals to the adopted maps. Inserted rows and resets lead to add, which
 * decides by its result whether the object's own signals get connected; from then on its changes
 * and destruction reach every map, and a map without an item for it has to cope. Batches end with
 * finish, where the map decides about redrawing.
 */
#include "system/prediction/synchronizer.h"

#include "system/model/abstractpersistentobject.h"
#include "system/model/abstractpersistentobjectsmodel.h"

Synchronizer::Synchronizer(AbstractPersistentObjectsModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(model, &QAbstractItemModel::rowsInserted, this, &Synchronizer::onObjectAdded);
    connect(model, &QAbstractItemModel::modelReset, this, &Synchronizer::resync);
}

void Synchronizer::adoptMap(std::shared_ptr<Map> map)
{
    resyncMap(map.get());
    m_maps.push_back(std::move(map));
}

void Synchronizer::resync()
{
    for (const auto &map : m_maps)
        resyncMap(map.get());
}

void Synchronizer::resyncMap(Map *map)
{
    // Clearing first drops items of objects that have left the model, though these stay connected
    // while they live.
    map->clear();
    bool added = false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        AbstractPersistentObject *object = m_model->object(row);
        if (object && map->add(object)) {
            connectObject(object);
            added = true;
        }
    }
    map->finish(added);
}

void Synchronizer::connectObject(AbstractPersistentObject *object)
{
    // Several maps may take one object and resyncs offer it again; without UniqueConnection each
    // change would be handled repeatedly.
    connect(object, &QObject::destroyed, this, &Synchronizer::onObjectDestroyed, Qt::UniqueConnection);
    connect(object, &AbstractPersistentObject::somethingChanged, this, &Synchronizer::onObjectChanged,
            Qt::UniqueConnection);
}

void Synchronizer::onObjectAdded(const QModelIndex &, int first, int last)
{
    for (const auto &map : m_maps) {
        bool added = false;
        // Both ends are inclusive: first 2 and last 4 offer rows 2, 3 and 4.
        for (int row = first; row <= last; ++row) {
            AbstractPersistentObject *object = m_model->object(row);
            if (object && map->add(object)) {
                connectObject(object);
                added = true;
            }
        }
        if (added)
            map->finish(false);
    }
}

void Synchronizer::onObjectDestroyed(QObject *object)
{
    for (const auto &map : m_maps) {
        map->remove(object);
        map->finish(true);
    }
}

void Synchronizer::onObjectChanged(const QString &key)
{
    // Null when called directly instead of through a signal.
    QObject *object = sender();
    if (!object)
        return;
    for (const auto &map : m_maps)
        map->onObjectChanged(object, key);
}
