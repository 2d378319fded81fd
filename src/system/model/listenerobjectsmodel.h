#pragma once

#include "system/model/abstractpersistentobjectsmodel.h"

#include <vector>

class ListenerAreaObject;
class ListenerObject;
class ListenerPosition;
class Scenario;

// The listener positions and audience areas of a designer project, table "listener_object", one object of the
// row's type (ZubSystem::ListenerObjectType) per row. New objects take the scenario's next colour.
class ListenerObjectsModel : public AbstractPersistentObjectsModel
{
    Q_OBJECT
public:
    static constexpr int ObjectRole = Qt::UserRole + 1;
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int IconSize = 18;
    static constexpr int NameColumn = 2;

    // The scenario is not owned; it gives new listener objects their colours.
    ListenerObjectsModel(QSqlDatabase db, Scenario *scenario, QObject *parent = nullptr);

    static constexpr int ListenerObjectRole = ObjectRole;

    Scenario *scenario() const { return m_scenario; }
    // Null outside the rows.
    ListenerObject *listenerObject(int row) const;
    // The display name of a type; "-- unknown --" for a type without objects.
    static QString nameForObjectType(int type);
    static QString nameOfClone(const QString &name);

    // A new object of the type at (0, 0, 1.5) facing 0 degrees with its default shape rows, in one transaction;
    // its id, or -1 (logged) with nothing written.
    int addListenerObject(int type);
    // A copy with its shape rows under the name "Clone of ..."; its id, or -1 (logged) with nothing written.
    int cloneObject(const ListenerObject *object);

    // In row order.
    std::vector<ListenerAreaObject *> listenerAreas() const;
    std::vector<ListenerPosition *> listenerPositions() const;
    // True when every audience area passes its own check.
    bool validateAreas() const;
    // Every listener position lies at finite coordinates and has a finite direction, both in single precision;
    // false, with the reason, for the first that does not.
    bool validatePositions(QString *reason = nullptr) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Throws ProjectDataInconsistency "Unknown ListenerObject type %1" for a type it has no object for.
    ObjectPtr createObject(const QSqlRecord &record) override;
    QString tableName() const override;
    QStringList basicColumns() const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

private:
    Scenario *m_scenario;
};
