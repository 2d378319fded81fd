#pragma once

#include "comm/abstractbootloaderrepository.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

class QFileInfo;

// The firmware and boot-loader files of one folder, indexed once at construction by their names:
//   firmware:    <name>-<vendorId>-<variantId>-v<version>.sfwu  (vendor id hexadecimal 1..fe, variant decimal)
//   boot loader: <name>-bl-<typeId>-v<version>.sfwu            (the boot loader's device type id, decimal)
// Of several firmware files for one vendor and variant the highest version wins.
class ZubFirmwareRepository : public QObject, public AbstractBootloaderRepository
{
    Q_OBJECT
    Q_INTERFACES(AbstractBootloaderRepository)

public:
    struct FirmwareId
    {
        quint8 vendorKey = 0;
        int variantId = 0;

        friend bool operator<(const FirmwareId &a, const FirmwareId &b)
        {
            return a.vendorKey != b.vendorKey ? a.vendorKey < b.vendorKey : a.variantId < b.variantId;
        }
        friend bool operator==(const FirmwareId &a, const FirmwareId &b)
        {
            return a.vendorKey == b.vendorKey && a.variantId == b.variantId;
        }
    };

    static constexpr const char *NamingScheme = "<name>-<vendorId>-<variantId>-v<version>.sfwu";

    // A folder that does not exist gives an empty index.
    explicit ZubFirmwareRepository(const QString &folder, QObject *parent = nullptr);

    void addToIndex(const QFileInfo &file);

    // Vendors 5 to 23 share the firmware of vendor 1; the variant id is the device's firmware variant plus one.
    FirmwareId fwIdByDeviceData(const DeviceData &deviceData) const;
    // The invalid version when no firmware file fits the device.
    FirmwareVersionNumber versionNumber(const DeviceData &deviceData) const;
    // The absolute path of the device's firmware file, empty when there is none.
    QString filename(const DeviceData &deviceData) const;
    // Device types 128 to 153 share boot-loader type 135, except 134, which has its own.
    int blDtiByDeviceData(const DeviceData &deviceData) const;

    // True when required and current differ before their fourth part, or when a boot-loader file agrees with
    // required up to its fourth part and is newer than current.
    bool blUpdateRequired(const DeviceData &deviceData, const FirmwareVersionNumber &required,
                          const FirmwareVersionNumber &current) const override;
    // The newest boot-loader file of the device's type that agrees with required up to its fourth part.
    QString blFilename(const DeviceData &deviceData, const FirmwareVersionNumber &required) const override;

    QDir folder() const { return m_folder; }

private:
    QDir m_folder;
    QMap<FirmwareId, QString> m_fwFiles;
    QMap<FirmwareId, FirmwareVersionNumber> m_fwVersions;
    // Keyed by (boot-loader type id, version text): parts may exceed a byte, so the packed form would collide.
    QHash<QPair<int, QString>, QString> m_blFiles;
    // Most recently indexed first.
    QHash<int, QList<FirmwareVersionNumber>> m_blVersions;
};
