/*
 * Joins two filtered source models into one list without copying their rows. One filter picks the
 * loudspeaker systems out of the devices, the other the listener positions out of the listener
 * objects, and their change signals are passed on with row numbers of the joined list. Lookups go
 * the other way: a row is assigned to a section, turned into a filter row and mapped to the source
 * model to reach the object. The loudspeaker count is the boundary between the sections and is
 * asked for anew each time, so nothing here has to be kept in step with it.
 */
#include "system/views/sideviewobjectsmodel.h"

#include "modelgui/qelgui.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"

#include <QIcon>
#include <QPixmap>
#include <QSortFilterProxyModel>

namespace {

constexpr int NameColumn = 2;
constexpr int IconSize = 18;

} // namespace

// Lets through the rows whose device belongs to the loudspeaker system category. The pointer to
// the source is kept in its own type because the filter asks it for the device of a row.
class SideViewObjectsModel::LoudspeakersModel : public QSortFilterProxyModel
{
public:
    LoudspeakersModel(DevicesModel *source, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_devices(source)
    {
        // Attached only after the member is set, since filterAcceptsRow reads that member.
        setSourceModel(source);
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        const DeviceObject *device = m_devices->deviceObject(sourceRow);
        return device && device->category() == DevicesModel::LoudspeakerSystemCategory;
    }

private:
    DevicesModel *m_devices;
};

class SideViewObjectsModel::ListenerPositionsModel : public QSortFilterProxyModel
{
public:
    ListenerPositionsModel(ListenerObjectsModel *source, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_listeners(source)
    {
        setSourceModel(source);
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        const ListenerObject *object = m_listeners->listenerObject(sourceRow);
        // Objects of another type, and rows without an object, stay out of the list.
        return object && object->type() == 0;
    }

private:
    ListenerObjectsModel *m_listeners;
};

SideViewObjectsModel::SideViewObjectsModel(DevicesModel *devices, ListenerObjectsModel *listeners, QObject *parent)
    : QAbstractListModel(parent)
    , m_devices(devices)
    , m_listeners(listeners)
    , m_speakerFilter(new LoudspeakersModel(devices, this))
    , m_positionFilter(new ListenerPositionsModel(listeners, this))
{
    forward(m_speakerFilter, false);
    forward(m_positionFilter, true);
}

void SideViewObjectsModel::forward(QSortFilterProxyModel *filter, bool shifted)
{
    // Listener rows follow the loudspeaker rows: their numbers are shifted by the loudspeaker count of the moment.
    const auto shift = [this, shifted] { return shifted ? speakerRows() : 0; };
    // The shift is worked out when the signal arrives, not when it is connected. With three
    // loudspeaker systems, listener rows 0 to 1 of the filter are announced as rows 3 to 4 here.
    // The begin call has to come from the "about to" signal, before the filter's row count
    // changes.
    connect(filter, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, shift](const QModelIndex &parent, int first, int last) {
                beginInsertRows(parent, first + shift(), last + shift());
            });
    connect(filter, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(filter, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, shift](const QModelIndex &parent, int first, int last) {
                beginRemoveRows(parent, first + shift(), last + shift());
            });
    connect(filter, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // A reset of either filter resets the whole list, including the rows of the other section.
    connect(filter, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(filter, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(filter, &QAbstractItemModel::dataChanged, this,
            [this, shift](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                emit dataChanged(index(topLeft.row() + shift(), 0), index(bottomRight.row() + shift(), 0), roles);
            });
}

int SideViewObjectsModel::speakerRows() const
{
    return m_speakerFilter->rowCount();
}

int SideViewObjectsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children.
    if (parent.isValid())
        return 0;
    return speakerRows() + m_positionFilter->rowCount();
}

// With three loudspeaker rows, row 4 is row 1 of the listener filter, which is then mapped to its
// row in the source model. The result is null for a row outside the list.
AbstractPersistentObject *SideViewObjectsModel::objectForRow(int row) const
{
    switch (sectionTypeForRow(row)) {
    case SpeakerSection:
        return m_devices->deviceObject(m_speakerFilter->mapToSource(m_speakerFilter->index(row, 0)).row());
    case ListenerSection: {
        const QModelIndex filtered = m_positionFilter->index(row - speakerRows(), 0);
        return m_listeners->listenerObject(m_positionFilter->mapToSource(filtered).row());
    }
    case NoSection:
        break;
    }
    return nullptr;
}

QVariant SideViewObjectsModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    const SectionType type = sectionTypeForRow(row);
    if (type == NoSection)
        return QVariant();
    AbstractPersistentObject *object = objectForRow(row);
    if (!object)
        return QVariant();
    // The variant holds a pointer of the section's own type, not of the common base, so a reader
    // has to ask for DeviceObject or ListenerObject according to the section.
    if (role == Qt::UserRole) {
        if (type == SpeakerSection)
            return QVariant::fromValue(static_cast<DeviceObject *>(object));
        return QVariant::fromValue(static_cast<ListenerObject *>(object));
    }
    if (type == SpeakerSection) {
        // Other roles of a loudspeaker row are answered by the devices model itself, from its name
        // column.
        const QModelIndex filtered = m_speakerFilter->index(row, NameColumn);
        return filtered.isValid() ? m_speakerFilter->data(filtered, role) : QVariant();
    }
    const auto *listener = static_cast<ListenerObject *>(object);
    // For listeners the name and the icon are taken from the object, the icon padded to a square
    // of 18 pixels; the remaining roles come from the listener model.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return listener->getByColId(NameColumn);
    case Qt::DecorationRole:
        return QelGui::padPixmapToSize(listener->icon().pixmap(IconSize, IconSize), QSize(IconSize, IconSize));
    default: {
        const QModelIndex filtered = m_positionFilter->index(row - speakerRows(), NameColumn);
        return filtered.isValid() ? m_positionFilter->data(filtered, role) : QVariant();
    }
    }
}

SideViewObjectsModel::SectionType SideViewObjectsModel::sectionTypeForRow(int row) const
{
    // Covers row -1 too, which a combo box reports when nothing is selected.
    if (row < 0 || row >= rowCount())
        return NoSection;
    return row < speakerRows() ? SpeakerSection : ListenerSection;
}

int SideViewObjectsModel::rowForObject(const AbstractPersistentObject *object) const
{
    if (!object)
        return -1;
    // Searches row by row and compares addresses; the object is not dereferenced, so one that is
    // not in the list simply gives -1.
    for (int row = 0; row < rowCount(); ++row) {
        if (objectForRow(row) == object)
            return row;
    }
    return -1;
}
