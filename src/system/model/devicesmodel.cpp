/*
 * Presents the device table as typed objects and creates new devices together with their dependent
 * rows. An addition runs its inserts as the body of addInTransaction(), which on success refreshes
 * this model and then the routing model. The helpers that build components expect that transaction
 * to be open and report trouble by throwing, which undoes the rows written so far. Loudspeaker
 * systems and clones need a routing model to be set beforehand, as their speakers are connected to
 * the virtual matrix in the same transaction. Objects are created by the category of their row,
 * and changes inside their components or preset are passed on as objectChanged() with a prefixed
 * key.
 */
#include "system/model/devicesmodel.h"

#include "modelgui/qelgui.h"
#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakersystemdescription.h"
#include "system/model/amplifierobject.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/routingmodel.h"
#include "system/model/virtualmatrixobject.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlField>

// The routing model is no argument here and has to be supplied through setRoutingModel(). Until
// then amplifiers can be added, but loudspeaker systems and clones cannot.
DevicesModel::DevicesModel(QSqlDatabase db, const ZUBDeviceConfigRepo *repo, const SpeakerLibrary *library,
                           const PresetsSystemModel *presets, QObject *parent)
    : AbstractPersistentObjectsModel(std::move(db), parent)
    , m_repo(repo)
    , m_library(library)
    , m_presets(presets)
{
}

DeviceObject *DevicesModel::deviceObject(int row) const
{
    // The unchecked cast rests on createObject() building nothing but DeviceObject subclasses; a
    // null object stays null.
    return static_cast<DeviceObject *>(object(row));
}

void DevicesModel::triggerRoutingUpdate()
{
    if (m_routing)
        m_routing->updateCache();
}

int DevicesModel::nSpeakerSystems() const
{
    return int(speakerSystems().size());
}

bool DevicesModel::validateDevices(QString *reason) const
{
    // Answers false itself, so that a check can log, fill in the reason and leave in one
    // statement. On success the caller's string is left untouched.
    const auto refuse = [reason](const QString &why) {
        qDebug().noquote() << why;
        if (reason)
            *reason = why;
        return false;
    };
    // The id alone is not enough, because a device of another category could hold it.
    const DeviceObject *matrix = deviceObject(rowById(VirtualMatrixObject::DeviceId));
    if (!matrix || matrix->category() != VirtualMatrixObject::Category)
        return refuse(tr("The project has no virtual matrix."));
    for (const LoudspeakerSystemObject *system : speakerSystems()) {
        // Without its row the system has no type at all: a damaged project, not a speaker definition to install.
        if (system->loudspeakerSystemRecord().value(LoudspeakerSystemObject::DeviceId).isNull())
            return refuse(tr("The loudspeaker system \"%1\" has no system row.").arg(system->name()));
        // Every view and editor of a system reads its first component.
        if (system->nComponents() == 0)
            return refuse(tr("The loudspeaker system \"%1\" has no components.").arg(system->name()));
        // One such system would make every level of the project infinite or not a number.
        if (!system->hasUsableNumbers())
            return refuse(tr("The loudspeaker system \"%1\" has a position, direction, gain or angle that is no usable "
                             "number.")
                              .arg(system->name()));
        // Comes last, so that validate() is only asked about a system that has its row, at least
        // one component and usable numbers.
        if (!system->validate())
            return refuse(tr("The components of the loudspeaker system \"%1\" do not match its cluster setup.")
                              .arg(system->name()));
    }
    return true;
}

RoutingModel *DevicesModel::routingOrThrow() const
{
    // An exception instead of a null pointer lets a transaction body fail as a whole and be rolled
    // back.
    if (!m_routing)
        throw ProjectDataInconsistency(QStringLiteral("Devices have no routing model"));
    return m_routing;
}

int DevicesModel::addInTransaction(const char *failText, const std::function<int()> &body)
{
    const int id = runInTransaction(failText, body);
    // A rolled back body changed nothing in the database, so neither model needs a refresh.
    if (id < 0)
        return -1;
    // The devices are refreshed before the routes, because the new connections refer to the new
    // device. Callers also rely on this to find the object of the returned id.
    updateCache();
    triggerRoutingUpdate();
    return id;
}

int DevicesModel::addDspAmplifier(int deviceTypeId, quint32 uniqueId, const QString &name,
                                  PresetInfoList::Index activePreset)
{
    // 0 is turned into a typed null, so the column holds NULL and not the number 0. The 64-bit
    // type keeps large ids positive: 4000000000 would not fit a signed 32-bit integer.
    return insertDspAmplifier(deviceTypeId, uniqueId == 0 ? QVariant(QVariant::LongLong) : QVariant(qint64(uniqueId)),
                              name, activePreset);
}

int DevicesModel::addBoundDspAmplifier(int deviceTypeId, quint32 uniqueId, const QString &name,
                                       PresetInfoList::Index activePreset)
{
    // Passes 0 on as a number, where addDspAmplifier() would store NULL and leave the amplifier
    // unbound.
    return insertDspAmplifier(deviceTypeId, qint64(uniqueId), name, activePreset);
}

int DevicesModel::insertDspAmplifier(int deviceTypeId, const QVariant &uniqueId, const QString &name,
                                     PresetInfoList::Index activePreset)
{
    // Every statement is checked: a unique id already taken must not leave an amplifier without its DSP row.
    return addInTransaction("Inserting DSP amplifier failed:", [&] {
        // The DSP row goes in first, because the device row needs its generated id.
        QSqlQuery dsp(database());
        dsp.prepare(QStringLiteral("INSERT INTO dsp(device_type_id, active_preset_id, unique_id) VALUES (?, ?, ?);"));
        dsp.addBindValue(deviceTypeId);
        dsp.addBindValue(DeviceObject::encodeActivePreset(activePreset));
        dsp.addBindValue(uniqueId);
        SqlHelper::execOrThrow(dsp);
        const QVariant dspId = dsp.lastInsertId();
        QSqlQuery device(database());
        // Category 0 is what createObject() turns into an AmplifierObject.
        device.prepare(QStringLiteral("INSERT INTO device(category, name, dsp_id) VALUES (0, ?, ?);"));
        device.addBindValue(name);
        device.addBindValue(dspId);
        SqlHelper::execOrThrow(device);
        return device.lastInsertId().toInt();
    });
}

int DevicesModel::addSpeakerSystem(const QString &systemId, const QString &name)
{
    const SpeakerSystemDescription description =
        m_library ? m_library->systemDescription(systemId) : SpeakerSystemDescription();
    // Without a library the description is a default one, so a null library and an unknown id both
    // end here, before a transaction is opened. Past this point m_library is not null.
    if (description.speakerSystemId.isEmpty()) {
        qCritical() << "Failed to add Speaker System:" << systemId << "is not defined";
        return -1;
    }
    const int id = addInTransaction("Inserting SpeakerSystem failed:", [&] {
        // Called only for its exception: without a routing model the body stops before the first
        // insert, even if none of the components would need a connection.
        routingOrThrow();
        QSqlQuery device(database());
        device.prepare(QStringLiteral("INSERT INTO device(category, name) VALUES (1, ?);"));
        device.addBindValue(name);
        SqlHelper::execOrThrow(device);
        const int deviceId = device.lastInsertId().toInt();

        QSqlQuery ls(database());
        // A new system starts at the origin of the plan with pos_z 4.0 and with direction and gain
        // 0. The statement is prepared once, and the case chosen below binds the remaining values.
        ls.prepare(QStringLiteral("\n\t\tINSERT INTO device_loudspeaker_system(\n\t\t\t\tdevice_id, system_type, pos_x, "
                                  "pos_y, pos_z, dir_phi, gain, cluster_setup,\n\t\t\t\t  is_manual_pinpoint)\n\t\tVALUES "
                                  "(?, ?, 0.0, 0.0, 4.0, 0.0, 0.0, ?, ?);\n\t"));
        const auto insertSystemRow = [&](const QVariant &clusterSetup, const QVariant &isManualPinpoint) {
            ls.addBindValue(deviceId);
            ls.addBindValue(description.speakerSystemId);
            ls.addBindValue(clusterSetup);
            ls.addBindValue(isManualPinpoint);
            SqlHelper::execOrThrow(ls);
        };
        const QVariant null(QVariant::String);
        // Only a cluster stores a setup id, and only a line array stores false for
        // is_manual_pinpoint; the other categories leave these columns NULL. A throw in any case
        // also takes back the device row inserted above.
        switch (description.systemCategory) {
        case SpeakerSystemDescription::LineArray:
            insertSystemRow(null, false);
            // first() must not be called on an empty list, so this check has to precede the frame
            // lookup.
            if (description.frameIds.isEmpty())
                throw ProjectDataInconsistency(QStringLiteral("LineArray %1 has no frames defined").arg(systemId));
            sqlBuildDefaultLineArrayComponents(description, m_library->frameDescription(description.frameIds.first()),
                                               deviceId);
            break;
        case SpeakerSystemDescription::Cluster:
            if (description.clusterSetups.isEmpty())
                throw ProjectDataInconsistency(QStringLiteral("Cluster %1 has no setups defined").arg(systemId));
            // The stored setup id and the components come from the same setup; validateDevices()
            // later refuses a system whose components do not match its setup.
            insertSystemRow(description.clusterSetups.first().setupId, QVariant(QVariant::Int));
            sqlBuildClusterComponents(description.clusterSetups.first(), deviceId);
            break;
        case SpeakerSystemDescription::SingleSpeaker:
            insertSystemRow(null, QVariant(QVariant::Int));
            sqlBuildDefaultSingleComponent(description, deviceId);
            break;
        default:
            throw ProjectDataInconsistency(
                QStringLiteral("SystemCategory %1 unsupported").arg(description.systemCategory));
        }
        return deviceId;
    });
    // Has to wait until addInTransaction() has returned, since the object for the new id exists
    // only after the refresh. The pinpoint is updated only if there are components and the base
    // frame offers pin points. The id is returned whether or not this step applies.
    if (id >= 0 && description.systemCategory == SpeakerSystemDescription::LineArray) {
        auto *system = qobject_cast<LoudspeakerSystemObject *>(deviceObject(rowById(id)));
        if (system && system->nComponents() > 0 && !system->baseFrameDescription().pinPoints.isEmpty())
            system->updatePinpoint();
    }
    return id;
}

// Builds a chain that starts with the frame and appends nDefaultComponents components, each time
// the first one that both the connection and the system allow. If the chain cannot be continued
// before its full length, the method throws.
void DevicesModel::sqlBuildDefaultLineArrayComponents(const SpeakerSystemDescription &description,
                                                      const FrameDescription &frame, int deviceId)
{
    // Not even the frame: every view and editor of a system reads it, and a project holding such a system is refused
    // when it is opened.
    if (description.nDefaultComponents < 0)
        throw ProjectDataInconsistency(
            QStringLiteral("LineArray %1 adds no components").arg(description.speakerSystemId));
    const QStringList allowed = description.allowedComponentIds();
    // Component ids and frame ids are separate lists in the library, so membership here tells a
    // speaker from a frame.
    const QStringList speakerIds = m_library ? m_library->componentIds() : QStringList();
    SystemComponentGeometry current = frame.geometry;
    SystemComponentGeometry previous;
    QSqlQuery query(database());
    // The bound is inclusive because index 0 is the frame: with nDefaultComponents = 2 the rounds
    // 0, 1 and 2 insert the frame and two components.
    for (int i = 0; i <= description.nDefaultComponents; ++i) {
        if (current.componentId.isEmpty())
            throw ProjectDataInconsistency(
                QStringLiteral("Geometry %1 is not defined").arg(frame.geometry.componentId));
        // Level where the connection allows it, else the allowed angle nearest to level.
        const double angle = i == 0 ? 0.0 : previous.connectionTo(current, frame).closestAllowedAngle(0.0);
        sqlInsertComponent(query, deviceId, current.componentId, angle);
        // Indices count the frame as 0, so the first speaker after it is fed through the default
        // input of component 1.
        if (speakerIds.contains(current.componentId))
            addDefaultConnectionFromVirtualMatrix(deviceId, i);
        // Leaves before the search for a successor, so the last component may be one that nothing
        // can be attached to.
        if (i == description.nDefaultComponents)
            break;
        QString next;
        // The order of allowedNextComponentIds() decides: if it lists A, B, C and the system
        // allows only B and C, B is taken.
        for (const QString &id : current.allowedNextComponentIds(frame)) {
            if (allowed.contains(id)) {
                next = id;
                break;
            }
        }
        if (next.isEmpty())
            throw ProjectDataInconsistency(QStringLiteral("Geometry %1 has no allowed connection in %2")
                                               .arg(current.componentId, description.speakerSystemId));
        // Kept for the next round, where the mount angle comes from the connection between this
        // component and its successor.
        previous = current;
        current = m_library->geometryForId(next);
    }
}

void DevicesModel::sqlBuildClusterComponents(const ClusterSetupDescription &setup, int deviceId)
{
    // A cluster without components is refused when the project is opened.
    if (setup.elements.isEmpty())
        throw ProjectDataInconsistency(QStringLiteral("Cluster setup %1 has no elements").arg(setup.setupId));
    QSqlQuery query(database());
    // The loop index is also the component index that selects the input port, so elements are
    // inserted in the order of the setup. Cluster elements store NULL as mount angle.
    for (int i = 0; i < setup.elements.size(); ++i) {
        sqlInsertComponent(query, deviceId, setup.elements.at(i).componentId, QVariant(QVariant::Double));
        connectIfSpeaker(deviceId, i, setup.elements.at(i).componentId);
    }
}

void DevicesModel::sqlBuildDefaultSingleComponent(const SpeakerSystemDescription &description, int deviceId)
{
    const QStringList allowed = description.allowedComponentIds();
    if (allowed.isEmpty())
        throw ProjectDataInconsistency(
            QStringLiteral("SingleSpeaker %1 has no components defined").arg(description.speakerSystemId));
    QSqlQuery query(database());
    // Only the first allowed component is added, and its mount angle is 0, not NULL as in a
    // cluster.
    sqlInsertComponent(query, deviceId, allowed.first(), 0.0);
    connectIfSpeaker(deviceId, 0, allowed.first());
}

void DevicesModel::connectIfSpeaker(int deviceId, int componentIndex, const QString &componentType)
{
    // A definition may name a frame here; a frame offers no input, and a connection to it would make the project fail
    // its routing check when it is opened next.
    if (m_library && m_library->frameIds().contains(componentType))
        return;
    addDefaultConnectionFromVirtualMatrix(deviceId, componentIndex);
}

void DevicesModel::sqlInsertComponent(QSqlQuery &query, int deviceId, const QString &componentType,
                                      const QVariant &mountAngle)
{
    // Prepared anew on each call, so a caller can pass the same query object for a whole loop.
    // Gain and filter setting start at 0.
    query.prepare(QStringLiteral("\n\t\tINSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                 "filter_setting)\n\t\tVALUES (?, ?, ?, 0, 0);\n\t"));
    query.addBindValue(deviceId);
    query.addBindValue(componentType);
    query.addBindValue(mountAngle);
    SqlHelper::execOrThrow(query);
}

void DevicesModel::addDefaultConnectionFromVirtualMatrix(int deviceId, int componentIndex)
{
    // Runs from the direct output of the virtual matrix to the default input of the given
    // component, and throws if no routing model is set.
    routingOrThrow()->sqlAddHilevelConnection(VirtualMatrixObject::DeviceId, VirtualMatrixObject::DirectOutId,
                                              deviceId,
                                              LoudspeakerSystemObject::defaultComponentInputId(componentIndex));
}

void DevicesModel::sqlRemoveAllConnectionsToInput(const DeviceObject *device, const QString &portId)
{
    // Only the device's id is used, but device itself must not be null.
    routingOrThrow()->sqlRemoveAllConnectionsToInput(device->myId(), portId);
}

void DevicesModel::sqlRemoveAllConnectionsToDevice(const DeviceObject *device)
{
    routingOrThrow()->sqlRemoveAllConnectionsToDeviceId(device->myId());
}

QString DevicesModel::nameOfClone(const QString &name)
{
    // Quotes are nested when a clone is cloned: Main becomes Clone of "Main", then Clone of "Clone
    // of "Main"". Nothing here makes the name unique.
    return QStringLiteral("Clone of \"%1\"").arg(name);
}

int DevicesModel::cloneDevice(const DeviceObject *device)
{
    const auto *system = qobject_cast<const LoudspeakerSystemObject *>(device);
    // A null device fails the cast too, and the short circuit keeps category() from being called
    // on it.
    if (!system || device->category() != LoudspeakerSystemCategory) {
        qCritical() << "Cloning devices other than speakers is not implemented!";
        return -1;
    }
    return addInTransaction("Cloning SpeakerSystem failed:", [&] {
        routingOrThrow();
        QSqlRecord deviceRow = system->deviceRecord();
        // Column 0 is the id; marked as not generated, it is left out of the insert and the
        // database assigns a new one. Column 2 is the name.
        deviceRow.setGenerated(0, false);
        deviceRow.setValue(2, nameOfClone(system->name()));
        const int newId = SqlHelper::insertOrThrow(database(), deviceRow, tableName());
        QSqlRecord ls = system->loudspeakerSystemRecord();
        // The copied row is moved to the new device and to the origin of the plan; its other
        // values are carried over.
        ls.setValue(QStringLiteral("device_id"), newId);
        ls.setValue(LoudspeakerSystemObject::PosX, 0.0);
        ls.setValue(LoudspeakerSystemObject::PosY, 0.0);
        SqlHelper::insertOrThrow(database(), ls, LoudspeakerSystemObject::LsTable);
        const QVector<LoudspeakerComponentObject *> components = system->components();
        for (int i = 0; i < components.size(); ++i) {
            QSqlRecord row = components.at(i)->record();
            // The old component id is left out so that the copy gets its own. The device_id field
            // has to be appended first, because setValue() ignores a name the record does not
            // have.
            row.setGenerated(0, false);
            row.append(QSqlField(QStringLiteral("device_id"), QVariant::Int));
            row.setValue(QStringLiteral("device_id"), newId);
            SqlHelper::insertOrThrow(database(), row, LoudspeakerComponentObject::TableName);
            // Connections of the original are not copied: each speaker gets the default one from
            // the virtual matrix. Frames are skipped but still count in the index.
            if (components.at(i)->category() == LoudspeakerComponentObject::Speaker)
                addDefaultConnectionFromVirtualMatrix(newId, i);
        }
        return newId;
    });
}

std::vector<LoudspeakerSystemObject *> DevicesModel::speakerSystems() const
{
    // Systems come in row order, which fixes the order of validation and of the missing types. The
    // pointers are not owned by the caller.
    std::vector<LoudspeakerSystemObject *> systems;
    for (int row = 0; row < rowCount(); ++row) {
        if (auto *system = qobject_cast<LoudspeakerSystemObject *>(deviceObject(row)))
            systems.push_back(system);
    }
    return systems;
}

bool DevicesModel::areWoxsMissing() const
{
    return !missingDefinitions().isEmpty();
}

QStringList DevicesModel::missingDefinitions() const
{
    // Without a library both lists are empty, so each type in use counts as missing.
    const QStringList systemIds = m_library ? m_library->systemIds() : QStringList();
    // Frames are stored as components as well, so their ids have to be included or each frame
    // would be reported.
    const QStringList componentIds =
        m_library ? m_library->componentIds() + m_library->frameIds() : QStringList();
    QStringList missing;
    // The linear search keeps the order of first use: two systems of missing type A that both
    // contain missing component B give A, B.
    const auto note = [&missing](const QString &id) {
        if (!missing.contains(id))
            missing << id;
    };
    for (const LoudspeakerSystemObject *system : speakerSystems()) {
        const QString type = system->getByLsColId(LoudspeakerSystemObject::SystemType).toString();
        if (!systemIds.contains(type))
            note(type);
        for (const LoudspeakerComponentObject *component : system->components()) {
            if (!componentIds.contains(component->componentTypeId()))
                note(component->componentTypeId());
        }
    }
    return missing;
}

bool DevicesModel::isSystemInUse(const QString &systemId) const
{
    for (const LoudspeakerSystemObject *system : speakerSystems()) {
        if (system->getByLsColId(LoudspeakerSystemObject::SystemType).toString() == systemId)
            return true;
    }
    return false;
}

bool DevicesModel::isComponentInUse(const QString &componentId) const
{
    // Frames are among the components, so a frame's id is found here as well.
    for (const LoudspeakerSystemObject *system : speakerSystems()) {
        for (const LoudspeakerComponentObject *component : system->components()) {
            if (component->componentTypeId() == componentId)
                return true;
        }
    }
    return false;
}

QVariant DevicesModel::data(const QModelIndex &index, int role) const
{
    if (role == DeviceObjectRole)
        return QVariant::fromValue(deviceObject(index.row()));
    // Column 2 is the name, which carries the icon. QIcon may return a smaller pixmap than
    // requested, so it is padded to the full 18 by 18 to keep the names aligned.
    if (role == Qt::DecorationRole && index.column() == 2) {
        const DeviceObject *device = deviceObject(index.row());
        if (!device)
            return QVariant();
        const QSize size(IconSize, IconSize);
        return QelGui::padPixmapToSize(device->icon().pixmap(size, QIcon::Normal, QIcon::Off), size);
    }
    return AbstractPersistentObjectsModel::data(index, role);
}

AbstractPersistentObjectsModel::ObjectPtr DevicesModel::createObject(const QSqlRecord &record)
{
    // Position 1 is the category, as laid down by basicColumns().
    const int category = record.value(1).toInt();
    switch (category) {
    case 0:
        return QelTools::make_qup<AmplifierObject>(this, record, m_repo);
    case LoudspeakerSystemCategory: {
        auto system = QelTools::make_qup<LoudspeakerSystemObject>(this, record);
        // The handler captures the id and not the row, because rows can shift when devices are
        // added or removed; the row is looked up when the signal arrives. A change of "gain" on
        // component 2 is reported as "comp.2.gain".
        const int id = system->myId();
        connect(system.get(), &LoudspeakerSystemObject::somethingChangedOnComponent, this,
                [this, id](const QString &key, int index) {
                    emit objectChanged(rowById(id), QStringLiteral("comp.%1.%2").arg(index).arg(key));
                });
        return system;
    }
    case VirtualMatrixObject::Category: {
        auto matrix = QelTools::make_qup<VirtualMatrixObject>(this, record);
        // Captured for the same reason as for loudspeaker systems. There is no index in this key,
        // only the column after "preset.".
        const int id = matrix->myId();
        connect(matrix.get(), &VirtualMatrixObject::somethingChangedOnPreset, this, [this, id](const QString &column) {
            emit objectChanged(rowById(id), QStringLiteral("preset.%1").arg(column));
        });
        return matrix;
    }
    default:
        // A row of unknown category is refused, not skipped.
        throw ProjectDataInconsistency(QStringLiteral("Unknown device category %1").arg(category));
    }
}

QString DevicesModel::tableName() const
{
    return QStringLiteral("device");
}

QStringList DevicesModel::basicColumns() const
{
    // The order is relied on by position in createObject() and data(), and it matches the start of
    // DeviceObject::DeviceColumns.
    return {QStringLiteral("id"), QStringLiteral("category"), QStringLiteral("name")};
}

int DevicesModel::columnCount(const QModelIndex &) const
{
    // Has to equal the number of basicColumns().
    return 3;
}
