/*
 * Lists DSP setups by scanning a folder once and keeping just the type id from each file name.
 * Names are not stored: data() asks the repo for them through deviceTypeName(), so the repo must
 * outlive this model.
 */
#include "dsplibrary.h"

#include "presetlogic/zubdeviceconfigrepo.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

DspLibrary::DspLibrary(const ZUBDeviceConfigRepo *repo, const QString &folder, QObject *parent)
    : QAbstractListModel(parent)
    , repo(repo)
{
    // Sorting by name fixes the row order, as ids are appended in the order of this list.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.zubp")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // "Amp-12.zubp" splits into "Amp" and "12" and adds 12; "Amp.zubp" has one part and is
        // skipped.
        const QStringList parts = file.completeBaseName().split(QLatin1Char('-'));
        if (parts.size() < 2) {
            qCritical().noquote() << "DSP setup definition" << file.fileName()
                                  << "doesn't adhere to naming scheme \"<name>-<typeid>.zubp\". Ignoring";
            continue;
        }
        // A type id that is no number gives 0, as the file name is all there is to go by.
        deviceTypeIds.append(parts.at(1).trimmed().toInt());
    }
}

int DspLibrary::rowCount(const QModelIndex &) const
{
    return deviceTypeIds.size();
}

QVariant DspLibrary::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    return deviceTypeName(index.row());
}

QString DspLibrary::deviceTypeName(int row) const
{
    return repo->deviceNameByTypeId(deviceTypeId(row));
}

int DspLibrary::deviceTypeId(int row) const
{
    return row >= 0 && row < deviceTypeIds.size() ? deviceTypeIds.at(row) : 0;
}
