#pragma once

#include "system/library/speakersystemdescription.h"
#include "system/library/woxdescription.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QStringList>

class DevicesModel;
class SpeakerLibrary;
class SpeakerLibraryModel;

// The installed speaker definitions, one row per definition in wox-id order: name, revision, speaker systems,
// components and an uninstall cell that is enabled only while the open project uses nothing of the definition.
class WoxFilesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, RevisionColumn = 1, SystemsColumn = 2, ComponentsColumn = 3, UninstallColumn = 4 };
    static constexpr int WoxIdRole = Qt::UserRole + 1;

    // Neither model is owned.
    WoxFilesModel(SpeakerLibraryModel *libraryModel, DevicesModel *devicesModel, QObject *parent = nullptr);

    void refresh();
    void uninstallAvailabilityChanged();
    WoxDescription woxDescription(int row) const;
    // True when the open project uses nothing the row's definition defines: no system, component or frame.
    bool canBeUninstalled(int row) const;
    // The ids of the definition's systems, components and frames that the open project uses.
    QStringList idsInUse(const WoxDescription &description) const;
    // The systems of the open project that the given systems (by id) make of another category, each as its type, and
    // the clusters whose setup they have with other speakers or not at all, each as its type and setup id; systems
    // whose type is not among them are not judged.
    QStringList clusterSetupsChangedBy(const QMap<QString, SpeakerSystemDescription> &systems) const;
    // The speaker components of the open project set to a filter setting that the given filter settings (by component
    // type id) no longer have in its place, each as its type and the setting's name.
    QStringList filterSettingsLostBy(const QMap<QString, QStringList> &filterSettings) const;
    // Whether a change of this key of a device (as the devices model reports it) may change what is in use.
    static bool changesTypesInUse(const QString &field);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    SpeakerLibrary *m_library;
    DevicesModel *m_devices;
    QStringList m_headers;
    QStringList m_ids;
};
