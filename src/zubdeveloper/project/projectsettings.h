#pragma once

#include "preset/deviceconfigrepo.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "sql/sqlsingeltontable.h"

#include <QJsonObject>
#include <QList>

// The developer project's settings row. Older files lack columns; which ones exist is found once, at
// construction, and missing ones answer fixed fallbacks without asking the database.
class ProjectSettings : public SqlSingeltonTable
{
    Q_OBJECT
public:
    ProjectSettings(const QSqlDatabase &db, QObject *parent = nullptr);

    void checkFeatures();

    DeviceConfigRepo::DeviceTypeId deviceTypeId() const;
    // False when the row could not be written.
    bool setDeviceTypeId(int id);
    int vendorId() const;
    // 0xffff without model columns.
    int modelId() const;
    // The null text without model columns.
    QString modelName() const;
    QJsonObject deviceConfiguration() const;
    bool setDeviceConfiguration(const QJsonObject &configuration);
    Zub::BridgingMode bridgingMode() const;

    bool hasDeviceConfiguration = false;
    bool hasModelColumns = false;
};

// The project's model identification "0x<vendor>:<device type>:<model id>" in lower-case hexadecimal (2, 4 and 4
// digits); "0x??:????:????" without settings or without the vendor id column.
QString modelIdentificationText(const ProjectSettings *settings);

// The device types whose projects carry no model identity and therefore have no DDD export: the DSP module of the
// FIR coefficient export (134) and 64, in this order.
const QList<DeviceConfigRepo::DeviceTypeId> &deviceTypesWithoutModel();
