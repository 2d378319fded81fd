#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class AbstractPersistentObject;
class AbstractPersistentObjectsModel;
class QModelIndex;

// Keeps the item maps of a view in step with a model of persistent objects: offers every object to every map,
// drops an object's items when it is destroyed, passes on key changes and refills the maps after a reset. Removed
// rows are not watched: their objects are destroyed soon after.
class Synchronizer : public QObject
{
    Q_OBJECT
public:
    // One kind of view item per object class.
    class Map
    {
    public:
        // True when the map made an item for the object.
        virtual bool add(QObject *object) = 0;
        // Called while the object is being destroyed: only its address may be used.
        virtual void remove(QObject *object) = 0;
        virtual void clear() = 0;
        virtual void onObjectChanged(QObject *object, const QString &key) = 0;
        // Ends a batch; structureChanged asks for a redraw now.
        virtual void finish(bool structureChanged) = 0;
        virtual ~Map() = default;
    };

    // The model is not owned and must outlive the synchroniser.
    Synchronizer(AbstractPersistentObjectsModel *model, QObject *parent);

    // Fills the map from the model at once; from then on it follows the model.
    void adoptMap(std::shared_ptr<Map> map);
    void resync();
    void resyncMap(Map *map);
    // Once per object, however often it is offered or however many maps took it.
    void connectObject(AbstractPersistentObject *object);

    void onObjectAdded(const QModelIndex &parent, int first, int last);
    void onObjectDestroyed(QObject *object);
    // The changed object is the sender.
    void onObjectChanged(const QString &key);

private:
    AbstractPersistentObjectsModel *m_model;
    std::vector<std::shared_ptr<Map>> m_maps;
};
