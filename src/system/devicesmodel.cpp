/*
 * Turns the rows of the project's device table into device objects and serves them to views. The
 * base class is steered by the overrides here: tableName() and basicColumns() name what is stored,
 * createObject() picks the class for a record, and data() adds the object itself and an icon to
 * what the base shows. Callers that know a row reach its object through deviceObject().
 */
#include "system/devicesmodel.h"

#include "modelgui/qelgui.h"
#include "preset/qelexception.h"
#include "system/amplifierobject.h"
#include "system/routingmodel.h"
#include "system/virtualmatrixobject.h"

DevicesModel::DevicesModel(QSqlDatabase db, const ZUBDeviceConfigRepo *repo, const SpeakerLibrary *,
                           const PresetsSystemModel *presets, QObject *parent)
    : AbstractPersistentObjectsModel(std::move(db), parent)
    , m_repo(repo)
    , m_presets(presets)
{
}

DeviceObject *DevicesModel::deviceObject(int row) const
{
    // The downcast holds only while createObject() makes nothing but DeviceObject subclasses.
    return static_cast<DeviceObject *>(object(row));
}

void DevicesModel::triggerRoutingUpdate()
{
    if (m_routing)
        m_routing->updateCache();
}

int DevicesModel::nSpeakerSystems() const
{
    int n = 0;
    for (int row = 0; row < rowCount(); ++row)
        n += deviceObject(row)->category() == LoudspeakerSystemCategory ? 1 : 0;
    return n;
}

bool DevicesModel::validateDevices() const
{
    // Looked up by id, not by position; a project without that device fails the null test.
    const DeviceObject *matrix = deviceObject(rowById(VirtualMatrixObject::DeviceId));
    return matrix && matrix->category() == VirtualMatrixObject::Category;
}

bool DevicesModel::areWoxsMissing() const
{
    return false;
}

QVariant DevicesModel::data(const QModelIndex &index, int role) const
{
    if (role == DeviceObjectRole)
        return QVariant::fromValue(deviceObject(index.row()));
    if (role == Qt::DecorationRole && index.column() == 2) {
        const DeviceObject *device = deviceObject(index.row());
        if (!device)
            return QVariant();
        const QSize size(IconSize, IconSize);
        // An icon may deliver a pixmap smaller than asked for; the padding gives each one the same
        // 18 by 18 area.
        return QelGui::padPixmapToSize(device->icon().pixmap(size, QIcon::Normal, QIcon::Off), size);
    }
    return AbstractPersistentObjectsModel::data(index, role);
}

AbstractPersistentObjectsModel::ObjectPtr DevicesModel::createObject(const QSqlRecord &record)
{
    // Index 1 is "category" in basicColumns(), so the order there and the index here must change
    // together.
    const int category = record.value(1).toInt();
    switch (category) {
    case 0:
        return QelTools::make_qup<AmplifierObject>(this, record, m_repo);
    case VirtualMatrixObject::Category: {
        auto matrix = QelTools::make_qup<VirtualMatrixObject>(this, record);
        const int id = matrix->myId();
        // The lambda keeps the id and looks up the row at each signal, since a row number can
        // shift when devices are removed. A change of column "name" goes out as "preset.name".
        connect(matrix.get(), &VirtualMatrixObject::somethingChangedOnPreset, this, [this, id](const QString &column) {
            emit objectChanged(rowById(id), QStringLiteral("preset.%1").arg(column));
        });
        return matrix;
    }
    default:
        throw ProjectDataInconsistency(QStringLiteral("Unknown device category %1").arg(category));
    }
}

QString DevicesModel::tableName() const
{
    return QStringLiteral("device");
}

QStringList DevicesModel::basicColumns() const
{
    return {QStringLiteral("id"), QStringLiteral("category"), QStringLiteral("name")};
}

int DevicesModel::columnCount(const QModelIndex &) const
{
    return 3;
}
