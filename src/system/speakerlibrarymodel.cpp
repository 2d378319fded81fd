/*
 * Keeps the folder it is given and reports zero rows, so an attached view shows nothing.
 */
#include "system/speakerlibrarymodel.h"

SpeakerLibraryModel::SpeakerLibraryModel(const QDir &folder, QObject *parent)
    : QAbstractListModel(parent)
    , m_folder(folder)
{
}

int SpeakerLibraryModel::rowCount(const QModelIndex &) const
{
    return 0;
}

QVariant SpeakerLibraryModel::data(const QModelIndex &, int) const
{
    return QVariant();
}
