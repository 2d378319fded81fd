#pragma once

#include "sql/sqlsingeltontable.h"

// The developer project's one-row table "demo_devices": the name and the hardware options of the demo device that
// a project (or a DDD made from it) becomes.
class DemoDeviceSingletonTable : public SqlSingeltonTable
{
    Q_OBJECT
public:
    DemoDeviceSingletonTable(const QSqlDatabase &db, QObject *parent = nullptr);

    QString name() const;
    bool hasAnalog2() const;
    bool hasAes() const;
    bool hasDante() const;

    // The four columns in one write; false when it failed.
    bool setAll(const QString &name, bool hasAnalog2, bool hasAes, bool hasDante);
};
