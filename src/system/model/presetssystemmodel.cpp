/*
 * Serves the rows of one table as PresetObject instances, which the base class obtains through
 * createObject().
 */
#include "system/model/presetssystemmodel.h"

#include "system/model/presetobject.h"

PresetsSystemModel::PresetsSystemModel(QSqlDatabase db, const DeviceConfigRepo *repo, QObject *parent)
    : AbstractPersistentObjectsModel(std::move(db), parent)
    , m_repo(repo)
{
}

PresetObject *PresetsSystemModel::presetObject(int row) const
{
    // The cast holds because createObject() makes nothing but PresetObject.
    return static_cast<PresetObject *>(object(row));
}

DevicePreset *PresetsSystemModel::virtualMatrixPreset() const
{
    const PresetObject *preset = presetObject(rowById(VirtualMatrixPresetId));
    return preset ? preset->preset() : nullptr;
}

AbstractPersistentObjectsModel::ObjectPtr PresetsSystemModel::createObject(const QSqlRecord &record)
{
    return QelTools::make_qup<PresetObject>(this, record);
}

QString PresetsSystemModel::tableName() const
{
    return QStringLiteral("preset");
}

QStringList PresetsSystemModel::basicColumns() const
{
    // PresetObject reads name as 1 and xml as 2, so this order and the 3 in columnCount() must
    // change together with it.
    return {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("xml")};
}

int PresetsSystemModel::columnCount(const QModelIndex &) const
{
    return 3;
}
