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

    // Makes the objects of the types the model has no class of its own for (null: still unknown). Test programs
    // plant their own shapes through it; nothing is set by default.
    using FallbackFactory = std::function<ObjectPtr(ListenerObjectsModel *model, const QSqlRecord &record)>;
    static void setFallbackFactory(FallbackFactory factory);

    // Throws ProjectDataInconsistency "Unknown ListenerObject type %1" for a type it has no object for.
    ObjectPtr createObject(const QSqlRecord &record) override;
    QString tableName() const override;
    QStringList basicColumns() const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

private:
    Scenario *m_scenario;
};
