#pragma once

#include "support/eventloop.h"
#include "support/sqlfixture.h"

#include <QSqlQuery>

#include <memory>

// A designer database on a real SQLite file with foreign keys on, and the model under test over it.
template <typename Model>
class DesignerFixture : public SqlFixture
{
protected:
    void openWithForeignKeys(const QString &sqlText)
    {
        open(sqlText);
        QSqlQuery(m_db).exec("PRAGMA foreign_keys=ON;");
    }
    void openDesignerTables(const QString &rows)
    {
        openFixture("designer-tables.sql", rows);
        QSqlQuery(m_db).exec("PRAGMA foreign_keys=ON;");
    }
    void TearDown() override
    {
        model.reset();
        TestSupport::drainDeferredDeletes();
        SqlFixture::TearDown();
    }

    // The first value of the first row of a query, invalid when there is no row.
    QVariant stored(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }

    std::unique_ptr<Model> model;
};
