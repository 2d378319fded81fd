#pragma once

#include "system/model/deviceobject.h"

#include <QSqlDatabase>

class DeviceConfigRepo;
class DevicesModel;
class PresetObject;

// The built-in DSP device of every designer project (device 1, category 2): the signal source of the loudspeaker
// systems, whose EQ chain is the preset of row 1 of table "preset".
class VirtualMatrixObject : public DeviceObject
{
    Q_OBJECT
public:
    static constexpr int DeviceId = 1;
    static constexpr int Category = 2;
    static constexpr int PresetTypeId = 6502;
    static const QString DirectOutId;

    VirtualMatrixObject(DevicesModel *model, QSqlRecord record);

    // Adds device 1 and preset 1 (an empty preset of the virtual matrix's type) unless rows with these ids exist.
    // Throws DbTransactionFailed, or ProjectDataInconsistency when the repository lacks the preset type.
    static void insertDefaultRows(QSqlDatabase db, const DeviceConfigRepo *repo);

    // The project's preset row 1; null when the project has none.
    PresetObject *presetObject() const;

    QStringList availableOutputs() const override;
    QIcon icon() const override;
    // Neither renamed, removed nor cloned.
    bool isPermanent() const override;

signals:
    // A key of the preset row changed (in practice "xml").
    void somethingChangedOnPreset(const QString &column);

private:
    DevicesModel *m_devices;
};
