#pragma once

#include "comm/abstractbootloaderrepository.h"

#include <QDir>
#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QFileInfo;

// The firmware and boot-loader files of one folder, indexed once at construction by their names:
//   firmware:    <name>-<typeId>-<version>.sfwu
//   boot loader: <name>-<typeId>bl-<version>.sfwu
// (the free name may itself contain "-"; with admitFwu, ".fwu" files count as well). Of several firmware files
// for one device type the highest version wins.
class FirmwareRepository : public QObject, public AbstractBootloaderRepository
{
    Q_OBJECT
    Q_INTERFACES(AbstractBootloaderRepository)

public:
    // A folder that does not exist gives an empty index.
    FirmwareRepository(const QString &folder, bool admitFwu, QObject *parent = nullptr);
    ~FirmwareRepository() override;

    void addToIndex(const QFileInfo &file);

    // The invalid version when no firmware file fits the device.
    FirmwareVersionNumber versionNumber(const DeviceData &deviceData) const;
    // The absolute path of the device's firmware file, empty when there is none.
    QString filename(const DeviceData &deviceData) const;

    bool blUpdateRequired(const DeviceData &deviceData, const FirmwareVersionNumber &required,
                          const FirmwareVersionNumber &current) const override;
    QString blFilename(const DeviceData &deviceData, const FirmwareVersionNumber &required) const override;

private:
    QDir m_folder;
    bool m_admitFwu;
    QHash<int, QString> m_fwFiles;
    QHash<int, FirmwareVersionNumber> m_fwVersions;
    // Keyed by (type id, version text): parts may exceed a byte, so the packed form would collide.
    QHash<QPair<int, QString>, QString> m_blFiles;
    // Most recently indexed first.
    QMultiHash<int, FirmwareVersionNumber> m_blVersions;
    std::function<int(const DeviceData &)> m_deviceType;
};
