#pragma once

#include <QAbstractListModel>
#include <QList>

class ZUBDeviceConfigRepo;

// The DSP setups offered for a new amplifier: one row per "<name>-<typeid>.zubp" file of a folder, showing the device
// model of the type id in its name. The folder is read once, when the library is made.
class DspLibrary : public QAbstractListModel
{
    Q_OBJECT

public:
    DspLibrary(const ZUBDeviceConfigRepo *repo, const QString &folder, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QString deviceTypeName(int row) const;
    // 0 for a row out of range.
    int deviceTypeId(int row) const;

private:
    const ZUBDeviceConfigRepo *repo;
    QList<int> deviceTypeIds;
};
