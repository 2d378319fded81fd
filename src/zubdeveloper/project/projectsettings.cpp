/*
 * Gives typed access to the project's settings row through the base class's get and set, which
 * take a column name. The constructor looks up once which optional columns the table has and keeps
 * the answer in two public flags. The getters for model id, model name and device configuration
 * test these flags before they query. The bridging mode has no column here: it is a key in the
 * device configuration's JSON.
 */
#include "projectsettings.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
const QString DeviceConfigurationColumn = QStringLiteral("device_configuration");
constexpr int NoModelId = 0xffff;
} // namespace

ProjectSettings::ProjectSettings(const QSqlDatabase &db, QObject *parent)
    : SqlSingeltonTable(db, QStringLiteral("project_settings"), parent)
{
    checkFeatures();
}

void ProjectSettings::checkFeatures()
{
    QSqlQuery query(database());
    query.exec(QStringLiteral("PRAGMA table_info(%1);").arg(tableName()));
    const int nameField = query.record().indexOf(QStringLiteral("name"));
    if (nameField < 0)
        return;
    while (query.next()) {
        const QString name = query.value(nameField).toString();
        // The vendor_id column stands for the whole model group: model_id and model_name are read
        // on the strength of it alone.
        if (name == DeviceConfigurationColumn)
            hasDeviceConfiguration = true;
        else if (name == QLatin1String("vendor_id"))
            hasModelColumns = true;
    }
}

DeviceConfigRepo::DeviceTypeId ProjectSettings::deviceTypeId() const
{
    return get(QStringLiteral("device_type_id")).toInt();
}

bool ProjectSettings::setDeviceTypeId(int id)
{
    return set(QStringLiteral("device_type_id"), id);
}

int ProjectSettings::vendorId() const
{
    return get(QStringLiteral("vendor_id")).toInt();
}

int ProjectSettings::modelId() const
{
    return hasModelColumns ? get(QStringLiteral("model_id")).toInt() : NoModelId;
}

QString ProjectSettings::modelName() const
{
    return hasModelColumns ? get(QStringLiteral("model_name")).toString() : QString();
}

QJsonObject ProjectSettings::deviceConfiguration() const
{
    const QByteArray text = hasDeviceConfiguration ? get(DeviceConfigurationColumn).toByteArray() : QByteArray();
    // Empty or malformed text parses to a null document, whose object is empty, so bridgingMode
    // then answers 0.
    return QJsonDocument::fromJson(text).object();
}

bool ProjectSettings::setDeviceConfiguration(const QJsonObject &configuration)
{
    return set(DeviceConfigurationColumn, QJsonDocument(configuration).toJson(QJsonDocument::Indented));
}

Zub::BridgingMode ProjectSettings::bridgingMode() const
{
    return deviceConfiguration().value(QStringLiteral("bridging_mode")).toInt(0);
}

QString modelIdentificationText(const ProjectSettings *settings)
{
    if (!settings || !settings->hasModelColumns)
        return QStringLiteral("0x??:????:????");
    // The widths given to arg are minimums, so the casts are what limit the digits. Vendor 1,
    // device type 134 and model id 0xffff give "0x01:0086:ffff".
    return QStringLiteral("0x%1:%2:%3")
        .arg(quint8(settings->vendorId()), 2, 16, QLatin1Char('0'))
        .arg(quint16(settings->deviceTypeId()), 4, 16, QLatin1Char('0'))
        .arg(quint16(settings->modelId()), 4, 16, QLatin1Char('0'));
}

const QList<DeviceConfigRepo::DeviceTypeId> &deviceTypesWithoutModel()
{
    static const QList<DeviceConfigRepo::DeviceTypeId> types {134, 64};
    return types;
}
