#pragma once

#include <QAbstractListModel>
#include <QDir>

// The installed loudspeaker systems of a library folder, one row each. No system can be read yet, so the list is
// empty.
class SpeakerLibraryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    SpeakerLibraryModel(const QDir &folder, QObject *parent = nullptr);

    QDir folder() const { return m_folder; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QDir m_folder;
};
