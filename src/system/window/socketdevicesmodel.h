#pragma once

#include <QSortFilterProxyModel>

class DevicesModel;

// The project devices that have ports on one side: sources (side 0) offer outputs, destinations (side 1) inputs.
class SocketDevicesModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum Side { Sources = 0, Destinations = 1 };

    // The devices model is not owned.
    SocketDevicesModel(DevicesModel *devices, int side, QObject *parent = nullptr);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DevicesModel *m_devices;
    int m_side;
};
