/*
 * Gives tests a concrete persistent object and its table model, backed by real SQL on the tables
 * item and side. The model turns a record into an object, and the object then reads further
 * columns by prefix, writes both tables back and derives two values from pos_x. Plain public
 * counters and lists record these calls so that a test can check them.
 */
#pragma once

#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/model/abstractpersistentobject.h"
#include "system/model/abstractpersistentobjectsmodel.h"

#include <QSqlQuery>

// A small designer-like table: "item" rows with a joined "side" row (prefix "side", same id) and two computed keys
// that follow pos_x. Counts the hook calls the tests look at.
class ItemObject : public AbstractPersistentObject
{
public:
    ItemObject(AbstractPersistentObjectsModel *model, QSqlRecord record)
        : AbstractPersistentObject(model, std::move(record))
    {
    }

    // Prefixes in call order, repeats included; mutable because selectRecord is const.
    mutable QStringList selected;
    int prepared = 0;
    int finished = 0;
    int saves = 0;

    using AbstractPersistentObject::getCalculated;

protected:
    void removeFromDb() override
    {
        QSqlQuery q(persistentModel()->database());
        q.prepare("DELETE FROM item WHERE id=?;");
        q.addBindValue(myId());
        SqlHelper::execOrThrow(q);
    }
    void save() override
    {
        // Counted before the updates, so a save whose update throws is still included.
        ++saves;
        SqlHelper::updateOrThrow(persistentModel()->database(), recordForTable(QString()), "item");
        SqlHelper::updateOrThrow(persistentModel()->database(), recordForTable("side"), "side");
    }
    QSqlRecord selectRecord(const QString &prefix) const override
    {
        // Logged before the prefix is checked, so an unknown prefix, which yields an empty record,
        // appears too.
        selected << prefix;
        if (prefix.isEmpty())
            return SqlHelper::selectSingleRow(persistentModel()->database(), "item", {"id", "pos_x", "name", "extra"},
                                              myId());
        if (prefix == "side")
            return SqlHelper::selectSingleRow(persistentModel()->database(), "side", {"id", "value"}, myId());
        return QSqlRecord();
    }
    QStringList fieldsAffectedBy(const QString &key) const override
    {
        // These keys carry the "calc." prefix, while getCalculated compares the bare names; a new
        // computed value needs an entry in both.
        if (key == "pos_x")
            return {"calc.fl_x", "calc.br_x"};
        return {};
    }
    void prepareSetting(const QString &, const QVariant &) override { ++prepared; }
    void finishSetting(const QString &, const QVariant &) override { ++finished; }
    QVariant getCalculated(const QString &name) const override
    {
        // With pos_x at 5, fl_x is 4 and br_x is 6.
        if (name == "fl_x")
            return get("pos_x").toDouble() - 1.0;
        if (name == "br_x")
            return get("pos_x").toDouble() + 1.0;
        return QVariant();
    }
};

class ItemsModel : public AbstractPersistentObjectsModel
{
public:
    using AbstractPersistentObjectsModel::AbstractPersistentObjectsModel;

    // Ids whose rows cannot be told apart: createObject throws for them.
    QList<int> unknownIds;
    int created = 0;

    ObjectPtr createObject(const QSqlRecord &record) override
    {
        // Column 0 must be the id, which basicColumns lists first. Throwing here leaves created
        // unchanged.
        if (unknownIds.contains(record.value(0).toInt()))
            throw ProjectDataInconsistency(QStringLiteral("unknown item %1").arg(record.value(0).toInt()));
        ++created;
        return QelTools::make_qup<ItemObject>(this, record);
    }
    QString tableName() const override { return "item"; }
    QStringList basicColumns() const override { return {"id", "pos_x"}; }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 3; }

    // The unchecked cast relies on createObject making nothing but ItemObject.
    ItemObject *item(int row) const { return static_cast<ItemObject *>(object(row)); }
};
