#pragma once

#include "system/abstractpersistentobjectsmodel.h"

#include <functional>

class ListenerObject;
class Scenario;

// The listener positions and audience areas of a designer project, table "listener_object"; the areas' shapes are
// rows of "listener_object_geometry".
class ListenerObjectsModel : public AbstractPersistentObjectsModel
{
    Q_OBJECT
public:
    // The scenario is not owned; it gives new listener objects their colours.
    ListenerObjectsModel(QSqlDatabase db, Scenario *scenario, QObject *parent = nullptr);

    Scenario *scenario() const { return m_scenario; }
    // Null outside the rows.
    ListenerObject *listenerObject(int row) const;
    // The audience areas, listener positions left out.
    std::vector<ListenerObject *> listenerAreas() const;
    // True when every audience area passes its own check.
    bool validateAreas() const;

    // Inserts a new object of a ZubSystem::ListenerObjectType with its default shape; its id, or -1 on failure.
    int addListenerObject(int type);
    // Inserts a copy of the object with its shape rows; its id, or -1 on failure.
    int cloneObject(const ListenerObject *object);
    static QString nameOfClone(const QString &name);

    // Throws ProjectDataInconsistency "Unknown ListenerObject type %1" for a type it has no object for.
    ObjectPtr createObject(const QSqlRecord &record) override;
    QString tableName() const override;
    QStringList basicColumns() const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

private:
    int insertInTransaction(const char *failText, const std::function<int()> &body);

    Scenario *m_scenario;
};
