/*
 * Implements the project's built-in signal source, whose data is split over two rows: one in table
 * "device" and one in table "preset". The static insert writes both rows, and an object built
 * later finds its preset through the devices model and passes the preset's change signals on as
 * its own.
 */
#include "system/model/virtualmatrixobject.h"

#include "modelgui/qelgui.h"
#include "preset/deviceconfigrepo.h"
#include "preset/devicepreset.h"
#include "preset/presetxmlwriter.h"
#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/model/devicesmodel.h"
#include "system/model/presetobject.h"
#include "system/model/presetssystemmodel.h"

#include <QSqlQuery>

#include <memory>

const QString VirtualMatrixObject::DirectOutId = QStringLiteral("vm.direct");

VirtualMatrixObject::VirtualMatrixObject(DevicesModel *model, QSqlRecord record)
    : DeviceObject(model, std::move(record), model->configRepo())
    , m_devices(model)
{
    // The preset is looked up once for this connection, so without a preset at construction no
    // changes are relayed.
    if (PresetObject *preset = presetObject())
        connect(preset, &AbstractPersistentObject::somethingChanged, this,
                &VirtualMatrixObject::somethingChangedOnPreset);
}

void VirtualMatrixObject::insertDefaultRows(QSqlDatabase db, const DeviceConfigRepo *repo)
{
    // Values are bound by position without column names, so the statement must match the column
    // count and order of table "device".
    QSqlQuery device(db);
    device.prepare(QStringLiteral("INSERT OR IGNORE INTO device VALUES (?, ?, 'Virtual Matrix', NULL);"));
    device.addBindValue(DeviceId);
    device.addBindValue(Category);
    SqlHelper::execOrThrow(device);

    // The device row is already inserted when this throws; only a transaction around the call can
    // take it back.
    const std::unique_ptr<DevicePreset> empty(repo->createEmptyPreset(PresetTypeId));
    if (!empty)
        throw ProjectDataInconsistency(QStringLiteral("Preset type %1 unknown").arg(PresetTypeId));
    QSqlQuery preset(db);
    preset.prepare(QStringLiteral("INSERT OR IGNORE INTO preset VALUES (?, 'Virtual Matrix Preset', ?);"));
    preset.addBindValue(PresetsSystemModel::VirtualMatrixPresetId);
    preset.addBindValue(PresetXmlWriter::presetToXml(empty.get()));
    SqlHelper::execOrThrow(preset);
}

PresetObject *VirtualMatrixObject::presetObject() const
{
    // Looked up by id on each call, so no pointer to the preset object is kept.
    const PresetsSystemModel *presets = m_devices->presetsModel();
    return presets ? presets->presetObject(presets->rowById(PresetsSystemModel::VirtualMatrixPresetId)) : nullptr;
}

QStringList VirtualMatrixObject::availableOutputs() const
{
    return {DirectOutId};
}

QIcon VirtualMatrixObject::icon() const
{
    return QelGui::icon(QStringLiteral(":/systemvm.png"));
}

bool VirtualMatrixObject::isPermanent() const
{
    return true;
}
