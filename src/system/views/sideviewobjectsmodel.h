#pragma once

#include <QAbstractListModel>

class AbstractPersistentObject;
class DevicesModel;
class ListenerObjectsModel;
class QSortFilterProxyModel;

// One flat list of the sections the side view can show: every loudspeaker system, then every listener position,
// kept in step with the project's devices and listener-objects models.
class SideViewObjectsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum SectionType { SpeakerSection = 0, ListenerSection = 1, NoSection = 2 };

    SideViewObjectsModel(DevicesModel *devices, ListenerObjectsModel *listeners, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Per row the object's name, its 18-pixel icon and, under Qt::UserRole, the object itself.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    SectionType sectionTypeForRow(int row) const;
    // -1 when the object has no row.
    int rowForObject(const AbstractPersistentObject *object) const;
    AbstractPersistentObject *objectForRow(int row) const;

private:
    class LoudspeakersModel;
    class ListenerPositionsModel;

    int speakerRows() const;
    void forward(QSortFilterProxyModel *filter, bool shifted);

    DevicesModel *m_devices;
    ListenerObjectsModel *m_listeners;
    LoudspeakersModel *m_speakerFilter;
    ListenerPositionsModel *m_positionFilter;
};
