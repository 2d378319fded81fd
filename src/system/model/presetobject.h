#pragma once

#include "system/model/abstractpersistentobject.h"

class DevicePreset;
class PresetsSystemModel;

// One row of table "preset" with its live preset. Changes of the preset are written back as XML once the preset
// has been quiet for the sync delay; the row itself is then saved like every persistent object.
class PresetObject : public AbstractPersistentObject
{
    Q_OBJECT
public:
    static constexpr int SyncDelayMs = 100;

    // Throws ProjectDataInconsistency "Preset %1 invalid" when the row's XML yields no preset.
    PresetObject(PresetsSystemModel *model, QSqlRecord record);

    QString name() const;
    // Never null.
    DevicePreset *preset() const { return m_preset; }

public slots:
    // Stores the preset's current XML in "xml"; nothing changes when it equals the stored text.
    void syncToDb();

protected:
    // Preset rows stay: the virtual matrix always has its preset.
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;

private:
    PresetsSystemModel *m_model;
    DevicePreset *m_preset = nullptr;
    QTimer *m_syncTimer;
};
