#pragma once

#include "system/model/abstractpersistentobjectsmodel.h"

class DeviceConfigRepo;
class DevicePreset;
class PresetObject;

// The presets of a designer project, table "preset": one preset XML per row, each kept live by its PresetObject.
// Row id 1 is the virtual matrix's preset.
class PresetsSystemModel : public AbstractPersistentObjectsModel
{
    Q_OBJECT
public:
    static constexpr int VirtualMatrixPresetId = 1;

    // The repository picks the description of every stored preset; it is not owned and must outlive the model.
    PresetsSystemModel(QSqlDatabase db, const DeviceConfigRepo *repo, QObject *parent = nullptr);

    const DeviceConfigRepo *configRepo() const { return m_repo; }

    // Null outside the rows.
    PresetObject *presetObject(int row) const;
    // The preset of row id 1; null when the project has none.
    DevicePreset *virtualMatrixPreset() const;

    ObjectPtr createObject(const QSqlRecord &record) override;
    QString tableName() const override;
    QStringList basicColumns() const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

private:
    const DeviceConfigRepo *m_repo;
};
