/*
 * Shows and edits the rows of the table "routing" as a Qt table model and keeps them in step with
 * the devices. A change to the set of connections goes to the database first, and updateCache then
 * brings the rows in line with it. The public sql methods stop after the database step, so a
 * caller can run several and refresh once. Port edits go through setData into the RoutingObject of
 * the row. Devices are looked up by id in the shared devices model, so names and port lists follow
 * that model, and validateRouting uses the same lookups to find connections whose ends are gone.
 */
#include "system/model/routingmodel.h"

#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/routingobject.h"

#include <QDebug>
#include <QSqlQuery>

// Stored as text in connection_type, although that column is declared INTEGER: SQLite keeps a text
// that is no number as it is.
const QString RoutingModel::HilevelConnection = QStringLiteral("hilevel");

// Both connections have this model as their receiver, so Qt drops them when it is destroyed.
RoutingModel::RoutingModel(QSqlDatabase db, DevicesModel *devices, QObject *parent)
    : AbstractPersistentObjectsModel(std::move(db), parent)
    , m_devices(devices)
{
    // Removing a device deletes every connection from or to it.
    connect(m_devices, &QAbstractItemModel::rowsRemoved, this, &RoutingModel::followRemovedDevices);
    // The device columns show the devices' names: a renamed device is shown anew (and its column fitted to it).
    connect(m_devices, &AbstractPersistentObjectsModel::objectChanged, this, [this](int, const QString &key) {
        // Which device was renamed does not matter: the whole block from the out-device to the
        // in-device column is announced, which takes in the output ports between them. Without the
        // row check an empty table would announce index(-1, ...), an invalid range.
        if (key == QLatin1String("name") && rowCount() > 0)
            emit dataChanged(index(0, OutDeviceColumn), index(rowCount() - 1, InDeviceColumn));
    });
}

// Runs as a slot on rowsRemoved. Qt does not let exceptions pass through a signal's delivery, so a
// failed refresh ends here in the log and the rows stay as updateCache left them.
void RoutingModel::followRemovedDevices()
{
    try {
        updateCache();
    } catch (const QelException &e) {
        qCritical().noquote() << "Failed to update the routing:" << e.message();
    }
}

RoutingObject *RoutingModel::routingObject(int row) const
{
    // The cast holds because createObject, which makes the rows of this model, makes nothing but
    // RoutingObjects.
    return static_cast<RoutingObject *>(object(row));
}

DeviceObject *RoutingModel::outDevice(int row) const
{
    // Null has two meanings here: there is no such row, or the row's device id is not found among
    // the devices.
    const RoutingObject *connection = routingObject(row);
    return connection ? connection->outDevice() : nullptr;
}

DeviceObject *RoutingModel::inDevice(int row) const
{
    const RoutingObject *connection = routingObject(row);
    return connection ? connection->inDevice() : nullptr;
}

// Both devices must be non-null. The ports are checked before anything is written, so a refusal
// leaves the table as it was. No unique rule covers the four end columns: adding the same
// connection twice stores two rows with different ids.
void RoutingModel::addConnection(const DeviceObject *outDevice, const QString &outPortId, const DeviceObject *inDevice,
                                 const QString &inPortId)
{
    // validateRouting refuses a project with a connection to a port that does not exist.
    if (!outDevice->availableOutputs().contains(outPortId))
        throw ProjectDataInconsistency(QStringLiteral("%1 offers no output \"%2\"").arg(outDevice->name(), outPortId));
    if (!inDevice->availableInputs().contains(inPortId))
        throw ProjectDataInconsistency(QStringLiteral("%1 offers no input \"%2\"").arg(inDevice->name(), inPortId));
    sqlAddHilevelConnection(outDevice->myId(), outPortId, inDevice->myId(), inPortId);
    updateCache();
}

// Checks no ports, unlike addConnection. The table's foreign keys still make the insert fail for a
// device id that does not exist, as the working connection switches them on.
void RoutingModel::sqlAddHilevelConnection(int outDeviceId, const QString &outPortId, int inDeviceId,
                                           const QString &inPortId)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, "
                                 "connection_type) VALUES (?, ?, ?, ?, '%1');")
                      .arg(HilevelConnection));
    // The placeholders are positional, so the values must be bound in the order in which the
    // statement names its columns: out device, out port, in device, in port.
    query.addBindValue(outDeviceId);
    query.addBindValue(outPortId);
    query.addBindValue(inDeviceId);
    query.addBindValue(inPortId);
    SqlHelper::execOrThrow(query);
}

// Takes only the connections that arrive at the device; those that start from it stay.
void RoutingModel::sqlRemoveAllConnectionsToDeviceId(int deviceId)
{
    removeConnectionsWhere(QStringLiteral("in_device_id=?"), {deviceId});
}

void RoutingModel::sqlRemoveAllConnectionsToInput(int deviceId, const QString &inPortId)
{
    removeConnectionsWhere(QStringLiteral("in_device_id=? AND in_port_id=?"), {deviceId, inPortId});
}

// The condition becomes part of the statement's text, so it must be fixed text from the code, with
// the variable parts passed as values. It serves two statements, which is why the values are bound
// twice. The ids must be read before the DELETE, as nothing is left to select afterwards. Example:
// of the ids 1, 2 and 3, the connection 3 is removed; SQLite gives the next insert the highest id
// plus one, which is 3 again, and without forgetOnNextUpdate the refresh could take the new
// connection for the old one.
void RoutingModel::removeConnectionsWhere(const QString &condition, const QVariantList &values)
{
    // The connections stored next may take these ids, and the caller's refresh must not take them for these.
    QSqlQuery select(database());
    select.prepare(QStringLiteral("SELECT id FROM routing WHERE %1;").arg(condition));
    for (const QVariant &value : values)
        select.addBindValue(value);
    SqlHelper::execOrThrow(select);
    while (select.next())
        forgetOnNextUpdate(select.value(0).toInt());
    QSqlQuery query(database());
    query.prepare(QStringLiteral("DELETE FROM routing WHERE %1;").arg(condition));
    for (const QVariant &value : values)
        query.addBindValue(value);
    SqlHelper::execOrThrow(query);
}

// Stops at the first connection that fails, and an empty routing passes. The devices are tested
// before the ports because a port index is -1 for a missing device too: the other way round, a
// lost device would be told as a lost port.
bool RoutingModel::validateRouting(QString *reason) const
{
    // Returns false so that a check can log, tell the reason and leave in one statement; the
    // caller may have passed no place for the reason.
    const auto refuse = [reason](const QString &why) {
        qDebug().noquote() << why;
        if (reason)
            *reason = why;
        return false;
    };
    for (int row = 0; row < rowCount(); ++row) {
        const RoutingObject *connection = routingObject(row);
        if (!connection->inDevice())
            return refuse(
                QStringLiteral("Routing misses in-device: %1").arg(connection->getByColId(InDeviceColumn).toInt()));
        if (!connection->outDevice())
            return refuse(
                QStringLiteral("Routing misses out-device: %1").arg(connection->getByColId(OutDeviceColumn).toInt()));
        if (connection->inPortIndex() < 0)
            return refuse(QStringLiteral("Routing misses in-port: \"%1\"").arg(connection->inPortId()));
        if (connection->outPortIndex() < 0)
            return refuse(QStringLiteral("Routing misses out-port: \"%1\"").arg(connection->outPortId()));
    }
    return true;
}

int RoutingModel::columnCount(const QModelIndex &) const
{
    // The six basic columns 0 to 5 and the button column 6, which has no counterpart in the table.
    return 7;
}

// Answers column by column. Device cells show a name but give the stored id for editing; port
// cells give the stored port id for both, and their drop-down list on the two list roles.
QVariant RoutingModel::data(const QModelIndex &index, int role) const
{
    const int column = index.column();
    const bool displayOrEdit = role == Qt::DisplayRole || role == Qt::EditRole;
    // Must come before the general case at the end, since there is no stored column 6 for the base
    // class to read.
    if (column == RemoveButtonColumn)
        return role == EditorKindRole ? QVariant(QStringLiteral("button")) : QVariant();
    if (column == OutDeviceColumn || column == InDeviceColumn) {
        if (role == Qt::DisplayRole) {
            const RoutingObject *connection = routingObject(index.row());
            if (!connection)
                return AbstractPersistentObjectsModel::data(index, role);
            // A connection whose device is gone shows no name; the routing check reports it.
            const DeviceObject *device = column == OutDeviceColumn ? connection->outDevice() : connection->inDevice();
            return device ? device->name() : QString();
        }
        return role == Qt::EditRole ? AbstractPersistentObjectsModel::data(index, role) : QVariant();
    }
    if (column == OutPortColumn || column == InPortColumn) {
        if (displayOrEdit)
            return AbstractPersistentObjectsModel::data(index, role);
        if (role == EditorKindRole)
            return QStringLiteral("valuelist");
        // Texts and values are the same list, because a port is shown under the id that is stored.
        // The list is taken from the device at each request, so it follows a change of the
        // device's ports; a missing device gives an empty list.
        if (role == ValueTextsRole || role == ValuesRole) {
            const RoutingObject *connection = routingObject(index.row());
            if (!connection)
                return QVariant();
            if (column == OutPortColumn) {
                const DeviceObject *device = connection->outDevice();
                return device ? device->availableOutputs() : QStringList();
            }
            const DeviceObject *device = connection->inDevice();
            return device ? device->availableInputs() : QStringList();
        }
        return QVariant();
    }
    // What is left are the id and the connection type, shown as stored.
    return displayOrEdit ? AbstractPersistentObjectsModel::data(index, role) : QVariant();
}

QVariant RoutingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case OutDeviceColumn:
        case InDeviceColumn:
            return tr("Device");
        case OutPortColumn:
            return tr("Output");
        case InPortColumn:
            return tr("Input");
        // The empty answer keeps the base class from being asked for a title of a column it does
        // not know.
        case RemoveButtonColumn:
            return QVariant();
        default:
            break;
        }
    }
    return AbstractPersistentObjectsModel::headerData(section, orientation, role);
}

// Takes edits for the two port columns only, in agreement with flags. The value is not compared
// with the ports the device offers; validateRouting makes that comparison later.
bool RoutingModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() < 0 || index.column() < 0)
        return false;
    RoutingObject *connection = routingObject(index.row());
    if (!connection)
        return false;
    if (index.column() == OutPortColumn) {
        connection->set(QStringLiteral("out_port_id"), value);
        return true;
    }
    if (index.column() == InPortColumn) {
        connection->set(QStringLiteral("in_port_id"), value);
        return true;
    }
    return false;
}

// The button column has to be enabled to be used, though it is not editable. No cell is
// selectable.
Qt::ItemFlags RoutingModel::flags(const QModelIndex &index) const
{
    if (index.column() == OutPortColumn || index.column() == InPortColumn)
        return Qt::ItemIsEnabled | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}

bool RoutingModel::removeRows(int row, int count, const QModelIndex &)
{
    // Each removal refreshes the rows, so the next connection moves up to the same row.
    try {
        // The row number stays fixed: removeRows(2, 3) asks for row 2 three times and so removes
        // what stood in rows 2, 3 and 4. When the rows run out early, the loop ends and the result
        // is still true. Connections removed before a failure stay removed.
        for (int i = 0; i < count; ++i) {
            RoutingObject *connection = routingObject(row);
            if (!connection)
                break;
            // A refused removal keeps the row: going on would try the same connection again.
            if (!connection->remove())
                return false;
        }
    } catch (const QelException &e) {
        qCritical().noquote() << "Failed to remove connections:" << e.message();
        return false;
    }
    return true;
}

// Each connection gets the devices model along with its record, so it can find its devices by id
// whenever asked.
AbstractPersistentObjectsModel::ObjectPtr RoutingModel::createObject(const QSqlRecord &record)
{
    return QelTools::make_qup<RoutingObject>(this, m_devices, record);
}

QString RoutingModel::tableName() const
{
    return QStringLiteral("routing");
}

// The order must match the Column enum, because RoutingObject reads its values by these positions:
// "in_port_id" stands at position 4, which is InPortColumn.
QStringList RoutingModel::basicColumns() const
{
    return {QStringLiteral("id"),          QStringLiteral("out_device_id"), QStringLiteral("out_port_id"),
            QStringLiteral("in_device_id"), QStringLiteral("in_port_id"),    QStringLiteral("connection_type")};
}
