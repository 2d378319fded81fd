#pragma once

#include "system/abstractpersistentobjectsmodel.h"

#include <functional>

class ListenerObject;
class Scenario;

// The listener positions and audience areas of a designer project, table "listener_object". Rows of an audience
// area's shape (object types 1 to 5) cannot be told yet: reading one throws, so such a project does not load.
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

    // Throws ProjectDataInconsistency "Unknown ListenerObject type %1" for a type it has no object for.
    ObjectPtr createObject(const QSqlRecord &record) override;
    // Makes the objects of the types this model has none for (a seam for shapes defined elsewhere); null refuses.
    using AreaFactory = std::function<ObjectPtr(ListenerObjectsModel *, const QSqlRecord &)>;
    void setAreaFactory(AreaFactory factory) { m_areaFactory = std::move(factory); }
    QString tableName() const override;
    QStringList basicColumns() const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

private:
    Scenario *m_scenario;
    AreaFactory m_areaFactory;
};
