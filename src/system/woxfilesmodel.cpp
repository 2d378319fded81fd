/*
 * Presents the speaker library's WOX definitions as a flat, read-only table with one row per id.
 * The model keeps just the sorted ids; names, versions and contents are looked up in the library
 * whenever a view asks for a cell. A reset of the library model rebuilds the rows, while changes
 * in the devices model touch the uninstall column alone. Whether a row may be uninstalled is
 * worked out afresh from the devices in use, and both the tooltip and the item flags rest on that
 * answer.
 */
#include "system/woxfilesmodel.h"

#include "modelgui/palette.h"
#include "system/devicesmodel.h"
#include "system/speakercomponentdescription.h"
#include "system/speakerlibrary.h"
#include "system/speakerlibrarymodel.h"
#include "system/speakersystemdescription.h"

#include <QApplication>
#include <QFont>

#include <algorithm>

// Both models must be non-null, as they are used unchecked here. The library pointer is taken
// once, so later resets read the ids from that same library.
WoxFilesModel::WoxFilesModel(SpeakerLibraryModel *libraryModel, DevicesModel *devicesModel, QObject *parent)
    : QAbstractTableModel(parent)
    , m_library(libraryModel->speakerLibrary())
    , m_devices(devicesModel)
    , m_headers {tr("%1 Name").arg(QStringLiteral("WOX")), tr("Rev."), tr("Systems"), tr("Components"),
                 tr("Uninstall")}
{
    connect(devicesModel, &QAbstractItemModel::rowsInserted, this, &WoxFilesModel::uninstallAvailabilityChanged);
    connect(devicesModel, &QAbstractItemModel::rowsRemoved, this, &WoxFilesModel::uninstallAvailabilityChanged);
    connect(devicesModel, &QAbstractItemModel::modelReset, this, &WoxFilesModel::uninstallAvailabilityChanged);
    connect(libraryModel, &QAbstractItemModel::modelReset, this, &WoxFilesModel::refresh);
    refresh();
}

void WoxFilesModel::refresh()
{
    beginResetModel();
    // Without a library the table is simply empty.
    m_ids = m_library ? m_library->woxIds() : QStringList();
    // Sorts by id, not by the name on display, and by character code: "Z1" comes before "a1".
    std::sort(m_ids.begin(), m_ids.end());
    endResetModel();
}

void WoxFilesModel::uninstallAvailabilityChanged()
{
    // The guard matters because an empty list would give a last row of -1. The flags of these
    // cells change too, but have no role of their own to announce.
    if (!m_ids.isEmpty())
        emit dataChanged(index(0, UninstallColumn), index(m_ids.size() - 1, UninstallColumn), {Qt::ToolTipRole});
}

WoxDescription WoxFilesModel::woxDescription(int row) const
{
    // A row out of range is turned into an empty id instead of reading past the list.
    const QString id = row >= 0 && row < m_ids.size() ? m_ids.at(row) : QString();
    return m_library ? m_library->woxDescription(id) : WoxDescription();
}

// One system or component in use is enough to block the row. With two idle systems and one busy
// component, the first loop passes and the second returns false; a description without ids counts
// as free.
bool WoxFilesModel::canBeUninstalled(int row) const
{
    const WoxDescription description = woxDescription(row);
    for (const QString &id : description.systemIds) {
        if (m_devices->isSystemInUse(id))
            return false;
    }
    for (const QString &id : description.componentIds) {
        if (m_devices->isComponentInUse(id))
            return false;
    }
    return true;
}

int WoxFilesModel::rowCount(const QModelIndex &) const
{
    return m_ids.size();
}

int WoxFilesModel::columnCount(const QModelIndex &) const
{
    return 5;
}

QVariant WoxFilesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return QVariant();
    // Answered for every column, and before the description is fetched, since the id is already at
    // hand.
    if (role == WoxIdRole)
        return m_ids.at(index.row());
    const WoxDescription description = woxDescription(index.row());
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole)
            return description.displayName();
        if (role == Qt::DecorationRole && !description.loaded)
            return Palette::makeIcon(QStringLiteral("warning32"), Palette::LightIcon);
        if (role == Qt::FontRole) {
            QFont font = QApplication::font();
            font.setWeight(75);
            font.setPointSize(14);
            return font;
        }
        break;
    case RevisionColumn:
        if (role == Qt::DisplayRole)
            return description.version;
        break;
    case SystemsColumn:
        if (role == Qt::DisplayRole) {
            QStringList names;
            for (const QString &id : description.systemIds) {
                // A system without a name still gets an entry, so ids named "A" and "" read "A, --
                // unknown --".
                const QString name = description.systemForId(id).name;
                names << (name.isEmpty() ? tr("-- unknown --") : name);
            }
            return names.join(QStringLiteral(", "));
        }
        break;
    case ComponentsColumn:
        if (role == Qt::DisplayRole) {
            QStringList names;
            for (const QString &id : description.componentIds)
                names << description.componentForId(id).json.value(QStringLiteral("name")).toString();
            return names.join(QStringLiteral(", "));
        }
        break;
    case UninstallColumn:
        if (role == Qt::ToolTipRole)
            return canBeUninstalled(index.row()) ? tr("Click to uninstall") : tr("Speaker Definition is currently in use");
        if (role == Qt::UserRole)
            return QStringLiteral("button");
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant WoxFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QVariant();
}

Qt::ItemFlags WoxFilesModel::flags(const QModelIndex &index) const
{
    // The uninstall cell is disabled while the definition is in use, which matches its tooltip.
    if (index.column() == UninstallColumn)
        return canBeUninstalled(index.row()) ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}
