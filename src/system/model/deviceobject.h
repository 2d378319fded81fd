#pragma once

#include "preset/presetinfolist.h"
#include "system/model/abstractpersistentobject.h"

#include <QIcon>
#include <QMap>
#include <QPair>
#include <QVector>

class ZUBDeviceConfigRepo;

// A device of a designer project: its "device" row and, for a device with a DSP, the "dsp" row it refers to
// (keys "dsp.<column>"). One subclass per device category.
class DeviceObject : public AbstractPersistentObject
{
    Q_OBJECT
public:
    enum DspColId { DspId = 0, DspDeviceTypeId = 1, DspActivePresetId = 2, DspUniqueId = 3 };
    // (kind, rich-text message)
    using WarningList = QVector<QPair<int, QString>>;

    static const QStringList DeviceColumns;
    static const QStringList DspColumns;

    // The repository names the device types; it is not owned and may be null (then the names are empty).
    DeviceObject(AbstractPersistentObjectsModel *model, QSqlRecord record, const ZUBDeviceConfigRepo *repo);

    int dspId() const;
    int uniqueId() const;
    QVariant getByDspColId(DspColId column) const;
    int deviceTypeId() const;
    int category() const;
    PresetInfoList::Index activePresetIndex() const;
    void setActivePresetIndex(PresetInfoList::Index index);
    QString name() const;
    const QSqlRecord &deviceRecord() const;

    // The stored form of an active preset: the number in bits 0 to 7, the user flag as bit 16.
    static qint64 encodeActivePreset(PresetInfoList::Index index);
    static PresetInfoList::Index decodeActivePreset(const QVariant &stored);

    virtual WarningList warnings() const;
    virtual QStringList availableOutputs() const;
    virtual QStringList availableInputs() const;
    virtual QIcon icon() const = 0;
    virtual bool isPermanent() const;
    virtual bool canBeCloned() const;

protected:
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;
    QVariant getCalculated(const QString &name) const override;

private:
    const ZUBDeviceConfigRepo *m_repo;
    QMap<QString, QStringList> m_affectedKeys;
};
