/*
 * Holds a device as records fetched per table: its own row under the empty table name and, where
 * dsp_id is set, the row in "dsp". The getters read by column position, so the column lists and
 * the enum have to agree. A dspId() of -1 means there is no DSP row, and selecting, saving and
 * removing then leave that table alone. Keys starting with "calc." are derived: a change of the
 * DSP's type id also reports the type name as affected.
 */
#include "system/model/deviceobject.h"

#include "presetlogic/zubdeviceconfigrepo.h"
#include "sql/sqlhelper.h"
#include "system/model/abstractpersistentobjectsmodel.h"

#include <QSqlQuery>

namespace {
const QString Dsp = QStringLiteral("dsp");
constexpr qint64 UserFlag = 65536;
} // namespace

// Positions matter: category(), name() and dspId() read columns 1, 2 and 3.
const QStringList DeviceObject::DeviceColumns = {"id", "category", "name", "dsp_id"};
// Same order as DspColId, whose values index this record.
const QStringList DeviceObject::DspColumns = {"id", "device_type_id", "active_preset_id", "unique_id"};

DeviceObject::DeviceObject(AbstractPersistentObjectsModel *model, QSqlRecord record, const ZUBDeviceConfigRepo *repo)
    : AbstractPersistentObject(model, std::move(record))
    , m_repo(repo)
{
    m_affectedKeys.insert(QStringLiteral("dsp.device_type_id"), {QStringLiteral("calc.device_type")});
}

int DeviceObject::dspId() const
{
    const QVariant v = getByColId(3);
    return v.isNull() ? -1 : v.toInt();
}

int DeviceObject::uniqueId() const
{
    const QVariant v = getByDspColId(DspUniqueId);
    // 0 can be a real unit id, so an unbound device answers -1.
    return v.isNull() ? -1 : v.toInt();
}

QVariant DeviceObject::getByDspColId(DspColId column) const
{
    const QSqlRecord &dsp = recordForTable(Dsp);
    // An empty record, as selectRecord() gives without a DSP, yields an invalid variant, which the
    // callers read as null.
    return int(column) < dsp.count() ? dsp.value(int(column)) : QVariant();
}

int DeviceObject::deviceTypeId() const
{
    return getByDspColId(DspDeviceTypeId).toInt();
}

int DeviceObject::category() const
{
    return getByColId(1).toInt();
}

qint64 DeviceObject::encodeActivePreset(PresetInfoList::Index index)
{
    // User preset 5 becomes 65536 + 5 = 65541; preset 5 without the flag stays 5.
    return qint64(index.number) + (index.isUserPreset ? UserFlag : 0);
}

PresetInfoList::Index DeviceObject::decodeActivePreset(const QVariant &stored)
{
    if (stored.isNull())
        return PresetInfoList::Index();
    const qint64 value = stored.toLongLong();
    // 65541 gives number 5 with the user flag set; bits 8 to 15 are ignored.
    return PresetInfoList::Index(quint8(value & 0xFF), value > 65535);
}

PresetInfoList::Index DeviceObject::activePresetIndex() const
{
    return decodeActivePreset(getByDspColId(DspActivePresetId));
}

void DeviceObject::setActivePresetIndex(PresetInfoList::Index index)
{
    set(QStringLiteral("dsp.active_preset_id"), encodeActivePreset(index));
}

QString DeviceObject::name() const
{
    return getByColId(2).toString();
}

const QSqlRecord &DeviceObject::deviceRecord() const
{
    return recordForTable(QString());
}

DeviceObject::WarningList DeviceObject::warnings() const
{
    return {};
}

QStringList DeviceObject::availableOutputs() const
{
    return {};
}

QStringList DeviceObject::availableInputs() const
{
    return {};
}

bool DeviceObject::isPermanent() const
{
    return false;
}

bool DeviceObject::canBeCloned() const
{
    return false;
}

void DeviceObject::removeFromDb()
{
    // Referring rows go first: routing names the device, and the device names the DSP row.
    QSqlDatabase db = persistentModel()->database();
    const int ownDsp = dspId();
    QSqlQuery routing(db);
    routing.prepare(QStringLiteral("DELETE FROM routing WHERE out_device_id=? OR in_device_id=?;"));
    routing.addBindValue(myId());
    routing.addBindValue(myId());
    SqlHelper::execOrThrow(routing);
    QSqlQuery device(db);
    device.prepare(QStringLiteral("DELETE FROM device WHERE id=?;"));
    device.addBindValue(myId());
    SqlHelper::execOrThrow(device);
    if (ownDsp >= 0) {
        QSqlQuery dsp(db);
        dsp.prepare(QStringLiteral("DELETE FROM dsp WHERE id=?;"));
        dsp.addBindValue(ownDsp);
        SqlHelper::execOrThrow(dsp);
    }
}

void DeviceObject::save()
{
    QSqlDatabase db = persistentModel()->database();
    SqlHelper::updateOrThrow(db, deviceRecord(), QStringLiteral("device"));
    if (dspId() >= 0)
        SqlHelper::updateOrThrow(db, recordForTable(Dsp), Dsp);
}

QSqlRecord DeviceObject::selectRecord(const QString &prefix) const
{
    QSqlDatabase db = persistentModel()->database();
    if (prefix.isEmpty())
        return SqlHelper::selectSingleRow(db, QStringLiteral("device"), DeviceColumns, myId());
    if (prefix == Dsp) {
        const int id = dspId();
        // Skips a query that could match no row.
        if (id < 0)
            return QSqlRecord();
        return SqlHelper::selectSingleRow(db, Dsp, DspColumns, id);
    }
    return QSqlRecord();
}

QStringList DeviceObject::fieldsAffectedBy(const QString &key) const
{
    return m_affectedKeys.value(key);
}

QVariant DeviceObject::getCalculated(const QString &name) const
{
    // The lookup uses the DSP's type id, hence the entry in m_affectedKeys.
    if (name == QLatin1String("device_type"))
        return m_repo ? m_repo->deviceNameByTypeId(DeviceConfigRepo::DeviceTypeId(deviceTypeId())) : QString();
    return AbstractPersistentObject::getCalculated(name);
}
