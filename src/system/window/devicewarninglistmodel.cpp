/*
 * Keeps a copy of one device's warnings and serves it as a flat list, fetching it anew inside a
 * model reset when the device reports a change under "calc.warnings".
 */
#include "system/window/devicewarninglistmodel.h"

#include "modelgui/palette.h"

DeviceWarningListModel::DeviceWarningListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void DeviceWarningListModel::setDevice(const DeviceObject *device)
{
    // Without this, setting the same device again would connect it twice, and a former device
    // would go on triggering refreshes.
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_device = device;
    updateWarnings();
    if (m_device)
        connect(m_device, &AbstractPersistentObject::somethingChanged, this, &DeviceWarningListModel::onDeviceChanged);
}

void DeviceWarningListModel::updateWarnings()
{
    beginResetModel();
    m_warnings = m_device ? m_device->warnings() : DeviceObject::WarningList();
    endResetModel();
}

void DeviceWarningListModel::onDeviceChanged(const QString &key)
{
    if (key == QLatin1String("calc.warnings"))
        updateWarnings();
}

int DeviceWarningListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a list item, and items have no children.
    return parent.isValid() ? 0 : m_warnings.size();
}

QVariant DeviceWarningListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_warnings.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_warnings.at(index.row()).second;
    if (role == Qt::DecorationRole)
        return Palette::makeIcon(QStringLiteral("warning32"), Palette::LightIcon);
    return QVariant();
}
