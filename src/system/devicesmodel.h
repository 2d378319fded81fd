#pragma once

#include "system/abstractpersistentobjectsmodel.h"

class DeviceObject;
class PresetsSystemModel;
class RoutingModel;
class SpeakerLibrary;
class ZUBDeviceConfigRepo;

// The devices of a designer project, table "device": one device object per row, of the row's category
// (0 DSP amplifier, 2 virtual matrix). Key changes of the virtual matrix's preset are reported as its own keys
// "preset.<column>".
class DevicesModel : public AbstractPersistentObjectsModel
{
    Q_OBJECT
public:
    static constexpr int DeviceObjectRole = Qt::UserRole;
    static constexpr int IconSize = 18;
    static constexpr int LoudspeakerSystemCategory = 1;

    // None of the pointers is owned; each may be null (no device type names, no virtual-matrix preset). The library
    // is not read yet: the devices listed here have no loudspeaker systems.
    DevicesModel(QSqlDatabase db, const ZUBDeviceConfigRepo *repo, const SpeakerLibrary *library,
                 const PresetsSystemModel *presets, QObject *parent = nullptr);

    const ZUBDeviceConfigRepo *configRepo() const { return m_repo; }
    const PresetsSystemModel *presetsModel() const { return m_presets; }

    // Null outside the rows.
    DeviceObject *deviceObject(int row) const;

    // The project's connections, which follow the removal of devices; not owned, null until set.
    RoutingModel *routingModel() const { return m_routing; }
    void setRoutingModel(RoutingModel *routing) { m_routing = routing; }
    // Makes the routing model reread its rows.
    void triggerRoutingUpdate();

    int nSpeakerSystems() const;
    // True when device 1 is the virtual matrix and every loudspeaker system passes its own check.
    bool validateDevices() const;
    // True when a loudspeaker system uses a speaker definition the library lacks. No loudspeaker system can be
    // read yet, so none is missing one.
    bool areWoxsMissing() const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Throws ProjectDataInconsistency "Unknown device category %1" for a category it has no object for.
    ObjectPtr createObject(const QSqlRecord &record) override;
    QString tableName() const override;
    QStringList basicColumns() const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

private:
    const ZUBDeviceConfigRepo *m_repo;
    const PresetsSystemModel *m_presets;
    RoutingModel *m_routing = nullptr;
};
