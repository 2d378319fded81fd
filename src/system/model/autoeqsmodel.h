#pragma once

#include "system/model/abstractpersistentobjectsmodel.h"

class AutoEqObject;
class ListenerObject;
class ListenerObjectsModel;

// The automatic EQs of a designer project, table "auto_eq". New ones get the default target parameters.
class AutoEqsModel : public AbstractPersistentObjectsModel
{
    Q_OBJECT
public:
    // The listener objects model is not owned and must outlive this model.
    AutoEqsModel(QSqlDatabase db, ListenerObjectsModel *listenerObjects, QObject *parent = nullptr);

    ListenerObjectsModel *listenerObjectsModel() const { return m_listenerObjects; }
    // Null outside the rows.
    AutoEqObject *autoEqObject(int row) const;

    // Each returns the new id, 0 when the insert failed (logged).
    int addDefaultEq();
    int addEqForListenerObject(const ListenerObject *listener);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    ObjectPtr createObject(const QSqlRecord &record) override;
    QString tableName() const override;
    QStringList basicColumns() const override;

private:
    int addEqInternal(const QString &name, const QVariant &listenerObjectId);
    void forgetRemovedListenerObjects();

    ListenerObjectsModel *m_listenerObjects;
};
