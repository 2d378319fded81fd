/*
 * Gives typed access to the single row of demo_devices: the getters convert what get() returns,
 * and setAll() hands its values to setBatch(). Both sides use the same column constants, so a
 * renamed column needs changing in one place here.
 */
#include "demodevicesingletontable.h"

namespace {
const QString NameColumn = QStringLiteral("name");
const QString Analog2Column = QStringLiteral("has_analog2");
const QString AesColumn = QStringLiteral("has_aes");
const QString DanteColumn = QStringLiteral("has_dante");
} // namespace

DemoDeviceSingletonTable::DemoDeviceSingletonTable(const QSqlDatabase &db, QObject *parent)
    : SqlSingeltonTable(db, QStringLiteral("demo_devices"), parent)
{
}

QString DemoDeviceSingletonTable::name() const
{
    return get(NameColumn).toString();
}

bool DemoDeviceSingletonTable::hasAnalog2() const
{
    // toBool() reads a stored 0 as false and any other integer as true; an invalid value also
    // reads as false.
    return get(Analog2Column).toBool();
}

bool DemoDeviceSingletonTable::hasAes() const
{
    return get(AesColumn).toBool();
}

bool DemoDeviceSingletonTable::hasDante() const
{
    return get(DanteColumn).toBool();
}

bool DemoDeviceSingletonTable::setAll(const QString &name, bool hasAnalog2, bool hasAes, bool hasDante)
{
    // The flags are stored as 0 and 1 like the initial row, so an unchanged flag compares equal to the cache.
    return setBatch({{NameColumn, name},
                     {Analog2Column, int(hasAnalog2)},
                     {AesColumn, int(hasAes)},
                     {DanteColumn, int(hasDante)}});
}
