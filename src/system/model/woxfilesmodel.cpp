/*
 * Presents the installed speaker definitions as a table, one row per definition, and works out
 * what the project would lose if definitions were removed or exchanged. The rows are a sorted list
 * of ids, refilled when the library model resets; cell contents are fetched from the library by id
 * on request. Whether a row can be uninstalled is derived from the project's devices each time, so
 * device changes only make views ask again. The two comparison methods check the project's systems
 * against maps of other definitions and return readable entries, an empty list meaning that no
 * loss was found.
 */
#include "system/model/woxfilesmodel.h"

#include "modelgui/palette.h"
#include "system/library/speakercomponentdescription.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/library/speakersystemdescription.h"
#include "system/model/designerfiletypes.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"

#include <QApplication>
#include <QFont>

#include <algorithm>

WoxFilesModel::WoxFilesModel(SpeakerLibraryModel *libraryModel, DevicesModel *devicesModel, QObject *parent)
    : QAbstractTableModel(parent)
    , m_library(libraryModel->speakerLibrary())
    , m_devices(devicesModel)
    , m_headers {tr("%1 Name").arg(DesignerFileTypes::SpeakerDefinitionExtension.toUpper()), tr("Rev."), tr("Systems"),
                 tr("Components"), tr("Uninstall")}
{
    // Adding, removing or reloading devices can change which definitions are in use, but not the
    // rows of this table, so a data change is enough and no reset is needed.
    connect(devicesModel, &QAbstractItemModel::rowsInserted, this, &WoxFilesModel::uninstallAvailabilityChanged);
    connect(devicesModel, &QAbstractItemModel::rowsRemoved, this, &WoxFilesModel::uninstallAvailabilityChanged);
    connect(devicesModel, &QAbstractItemModel::modelReset, this, &WoxFilesModel::uninstallAvailabilityChanged);
    // A system or component that changes its type uses another definition from then on.
    connect(devicesModel, &AbstractPersistentObjectsModel::objectChanged, this, [this](int, const QString &field) {
        if (changesTypesInUse(field))
            uninstallAvailabilityChanged();
    });
    // The rows follow the library from here on; the direct call below does the first fill.
    connect(libraryModel, &QAbstractItemModel::modelReset, this, &WoxFilesModel::refresh);
    refresh();
}

void WoxFilesModel::refresh()
{
    beginResetModel();
    m_ids = m_library ? m_library->woxIds() : QStringList();
    // Sorted by id, not by the name shown, so the row order does not depend on the order in which
    // the library lists its definitions.
    std::sort(m_ids.begin(), m_ids.end());
    endResetModel();
}

void WoxFilesModel::uninstallAvailabilityChanged()
{
    // With no rows the last index would be row -1, hence the check. Nothing is recomputed here:
    // the signal tells views to ask again, and the answer is worked out then.
    if (!m_ids.isEmpty())
        emit dataChanged(index(0, UninstallColumn), index(m_ids.size() - 1, UninstallColumn), {Qt::ToolTipRole});
}

WoxDescription WoxFilesModel::woxDescription(int row) const
{
    // A row outside the list is looked up as an empty id instead of reading past the end of the
    // list.
    const QString id = row >= 0 && row < m_ids.size() ? m_ids.at(row) : QString();
    return m_library ? m_library->woxDescription(id) : WoxDescription();
}

bool WoxFilesModel::changesTypesInUse(const QString &field)
{
    // System keys must match exactly, component keys by their ending: "comp.3.component_type"
    // counts for any index, while a field such as "comp.3.component_type.x" does not.
    static const QStringList keys {QStringLiteral("ls.system_type"), QStringLiteral("calc.system_type"),
                                   QStringLiteral("calc.base_setup"), QStringLiteral("ls.cluster_setup"),
                                   QStringLiteral("calc.n_components_wo_baseframe")};
    // Components report as "comp.<index>.<key>".
    return keys.contains(field) || field.endsWith(QLatin1String(".component_type"));
}

QStringList WoxFilesModel::idsInUse(const WoxDescription &description) const
{
    // Ids of systems, components and frames go into one list, which is empty exactly when nothing
    // of the definition is used.
    QStringList used;
    for (const QString &id : description.systemIds) {
        if (m_devices->isSystemInUse(id))
            used << id;
    }
    // A frame is a component of the systems that hang from it, whichever file defines their system.
    for (const QStringList *ids : {&description.componentIds, &description.frameIds}) {
        // An id that is listed both as a component and as a frame, or was already added as a
        // system, is reported once.
        for (const QString &id : *ids) {
            if (m_devices->isComponentInUse(id) && !used.contains(id))
                used << id;
        }
    }
    return used;
}

// Gives two kinds of entry: the bare system type when its category changes, and "type (setup)"
// when a cluster setup is gone or differs. Types absent from the map are untouched by the change
// and are skipped, as are systems that fail their validation now, whatever their category.
QStringList WoxFilesModel::clusterSetupsChangedBy(const QMap<QString, SpeakerSystemDescription> &systems) const
{
    QStringList changed;
    for (const LoudspeakerSystemObject *system : m_devices->speakerSystems()) {
        const QString type = system->getByLsColId(LoudspeakerSystemObject::SystemType).toString();
        const auto other = systems.constFind(type);
        // A cluster that does not match its setup now loses nothing.
        if (other == systems.constEnd() || !system->validate())
            continue;
        // Its components would be rigged and predicted by another category's rules; a line array that becomes a
        // cluster no longer matches any setup.
        if (other->systemCategory != system->systemCategory()) {
            // Several systems can share a type, so it is added once; comparing setups would add
            // nothing after a change of category.
            if (!changed.contains(type))
                changed << type;
            continue;
        }
        if (system->systemCategory() != SpeakerSystemDescription::Cluster)
            continue;
        const QString setupId = system->getByLsColId(LoudspeakerSystemObject::ClusterSetup).toString();
        const ClusterSetupDescription setup = other->systemCategory == SpeakerSystemDescription::Cluster
            ? other->clusterSetup(setupId)
            : ClusterSetupDescription();
        // Equal sizes are required first, so the loop never asks for a component the system lacks.
        // Order matters: elements A, B, A against components A, A, B have equal sizes but differ
        // at index 1, so the setup counts as changed.
        bool same = !setup.setupId.isEmpty() && setup.elements.size() == system->nComponents();
        for (int i = 0; same && i < setup.elements.size(); ++i)
            same = setup.elements.at(i).componentId == system->component(i)->componentTypeId();
        const QString entry = QStringLiteral("%1 (%2)").arg(type, setupId);
        if (!same && !changed.contains(entry))
            changed << entry;
    }
    return changed;
}

QStringList WoxFilesModel::filterSettingsLostBy(const QMap<QString, QStringList> &filterSettings) const
{
    // The map gives, for each component type, the names of its filter settings in list order.
    QStringList lost;
    for (const LoudspeakerSystemObject *system : m_devices->speakerSystems()) {
        for (const LoudspeakerComponentObject *component : system->components()) {
            const auto other = filterSettings.constFind(component->componentTypeId());
            // A setting the installed definition lacks already is not lost by the change. The project keeps a setting
            // by its place in the list: another name there would be another filter, taken unasked.
            const QString name = component->filterSettingName();
            // With setting 1 named "Cut", a new list "Flat, Cut" keeps it, while "Cut, Flat" has
            // "Flat" in that place and loses it. A list too short for the index yields an empty
            // string, which cannot equal the non-empty name, so that is a loss too.
            if (other == filterSettings.constEnd() || name.isEmpty()
                || other->value(component->filterSetting()) == name)
                continue;
            const QString entry
                = QStringLiteral("%1 (%2)").arg(component->componentTypeId(), component->filterSettingName());
            if (!lost.contains(entry))
                lost << entry;
        }
    }
    return lost;
}

bool WoxFilesModel::canBeUninstalled(int row) const
{
    // Searches the project's devices on every call; both the tooltip and the item flags rely on
    // it, so they agree.
    return idsInUse(woxDescription(row)).isEmpty();
}

int WoxFilesModel::rowCount(const QModelIndex &) const
{
    return m_ids.size();
}

int WoxFilesModel::columnCount(const QModelIndex &) const
{
    // Must match the number of titles set in the constructor and the columns handled in data().
    return 5;
}

QVariant WoxFilesModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index obtained before a refresh shortened the list.
    if (!index.isValid() || index.row() >= m_ids.size())
        return QVariant();
    // Answered for every column and before the library is consulted, so callers can get the id
    // from any cell of the row.
    if (role == WoxIdRole)
        return m_ids.at(index.row());
    const WoxDescription description = woxDescription(index.row());
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole)
            return description.displayName();
        // A definition that is not loaded keeps its row and is marked with a warning icon.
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
                const QString name = description.systemForId(id).name;
                // The placeholder keeps one entry per system id, even where the definition gives
                // no name.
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
    // Without flags the cell is disabled while the definition is in use. The other cells are
    // enabled but neither selectable nor editable.
    if (index.column() == UninstallColumn)
        return canBeUninstalled(index.row()) ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}
