#pragma once

#include "preset/presetinfolist.h"
#include "system/model/abstractpersistentobjectsmodel.h"

#include <functional>
#include <vector>

class ClusterSetupDescription;
class DeviceObject;
class FrameDescription;
class LoudspeakerSystemObject;
class SpeakerSystemDescription;
class PresetsSystemModel;
class RoutingModel;
class SpeakerLibrary;
class ZUBDeviceConfigRepo;

// The devices of a designer project, table "device": one device object per row, of the row's category
// (0 DSP amplifier, 1 loudspeaker system, 2 virtual matrix), and the one place where devices come into being. Key
// changes of the virtual matrix's preset are reported as "preset.<column>", those of a loudspeaker system's
// components as "comp.<index>.<column>".
class DevicesModel : public AbstractPersistentObjectsModel
{
    Q_OBJECT
public:
    static constexpr int DeviceObjectRole = Qt::UserRole;
    static constexpr int IconSize = 18;
    static constexpr int LoudspeakerSystemCategory = 1;

    // None of the pointers is owned; each may be null (no device type names, no library types, no virtual-matrix
    // preset).
    DevicesModel(QSqlDatabase db, const ZUBDeviceConfigRepo *repo, const SpeakerLibrary *library,
                 const PresetsSystemModel *presets, QObject *parent = nullptr);

    const ZUBDeviceConfigRepo *configRepo() const { return m_repo; }
    const PresetsSystemModel *presetsModel() const { return m_presets; }
    const SpeakerLibrary *speakerLibrary() const { return m_library; }

    // Null outside the rows.
    DeviceObject *deviceObject(int row) const;

    // The project's connections, which follow the removal of devices; not owned, null until set.
    RoutingModel *routingModel() const { return m_routing; }
    void setRoutingModel(RoutingModel *routing) { m_routing = routing; }
    // Makes the routing model reread its rows.
    void triggerRoutingUpdate();

    // Adding and cloning run in one transaction and answer the new device's id, or -1 with nothing written.
    // A unique id of 0 stands for none.
    int addDspAmplifier(int deviceTypeId, quint32 uniqueId, const QString &name, PresetInfoList::Index activePreset);
    // An amplifier bound to the connected unit of that id; 0 is a unit's id like any other here.
    int addBoundDspAmplifier(int deviceTypeId, quint32 uniqueId, const QString &name,
                             PresetInfoList::Index activePreset);
    // A system of a library type with its default components, each speaker fed from the virtual matrix.
    int addSpeakerSystem(const QString &systemId, const QString &name);
    // Only loudspeaker systems can be cloned; the clone stands at the origin of the plan.
    int cloneDevice(const DeviceObject *device);
    static QString nameOfClone(const QString &name);

    // Statements inside a caller's transaction; each throws DbTransactionFailed or ProjectDataInconsistency.
    void sqlBuildDefaultLineArrayComponents(const SpeakerSystemDescription &description, const FrameDescription &frame,
                                            int deviceId);
    void sqlBuildClusterComponents(const ClusterSetupDescription &setup, int deviceId);
    void sqlBuildDefaultSingleComponent(const SpeakerSystemDescription &description, int deviceId);
    static void sqlInsertComponent(QSqlQuery &query, int deviceId, const QString &componentType,
                                   const QVariant &mountAngle);
    void addDefaultConnectionFromVirtualMatrix(int deviceId, int componentIndex);
    void sqlRemoveAllConnectionsToInput(const DeviceObject *device, const QString &portId);
    void sqlRemoveAllConnectionsToDevice(const DeviceObject *device);

    std::vector<LoudspeakerSystemObject *> speakerSystems() const;
    int nSpeakerSystems() const;
    // True when device 1 is the virtual matrix and every loudspeaker system has components and passes its own
    // check; otherwise the first fault is logged and, with reason, told there.
    bool validateDevices(QString *reason = nullptr) const;
    // True when a loudspeaker system uses a system or component type the library lacks.
    bool areWoxsMissing() const;
    // Those types, each once, in the order of the systems and their components.
    QStringList missingDefinitions() const;
    // Whether a library type is used, so that its definition file may not be uninstalled.
    bool isSystemInUse(const QString &systemId) const;
    bool isComponentInUse(const QString &componentId) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Throws ProjectDataInconsistency "Unknown device category %1" for a category it has no object for.
    ObjectPtr createObject(const QSqlRecord &record) override;
    QString tableName() const override;
    QStringList basicColumns() const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

private:
    RoutingModel *routingOrThrow() const;
    // The default connection from the virtual matrix, unless the component is a frame.
    void connectIfSpeaker(int deviceId, int componentIndex, const QString &componentType);
    // Runs body in a transaction; a QelException or a failed commit is logged after failText, rolled back and
    // answered with -1. On success the model and the routing model are refreshed.
    int addInTransaction(const char *failText, const std::function<int()> &body);
    // Null binds the amplifier to nothing.
    int insertDspAmplifier(int deviceTypeId, const QVariant &uniqueId, const QString &name,
                           PresetInfoList::Index activePreset);

    const ZUBDeviceConfigRepo *m_repo;
    const SpeakerLibrary *m_library;
    const PresetsSystemModel *m_presets;
    RoutingModel *m_routing = nullptr;
};
