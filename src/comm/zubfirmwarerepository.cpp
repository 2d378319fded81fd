/*
 * Indexes the files of a folder by the parts of their names and then answers device lookups from
 * memory, without opening a file. The constructor passes the files to addToIndex in name order,
 * which checks a name completely before it stores anything. Lookups turn the device data into the
 * key under which addToIndex stored the file, so the two sides must keep to the same key rules.
 * Paths and versions sit in separate containers that have to be filled together. The comparison of
 * boot-loader versions is left to bootloaderUpdateRequired and newestBootloaderFor.
 */
#include "comm/zubfirmwarerepository.h"

#include <QDebug>
#include <QFileInfo>

namespace {
constexpr quint8 SharedVendorKey = 1;
// Both ends of this range and of the type range below are inclusive.
constexpr int FirstSharingVendor = 5;
constexpr int LastSharingVendor = 23;

constexpr int FirstSharedBlType = 128;
constexpr int LastSharedBlType = 153;
constexpr int OwnBlType = 134;
constexpr int SharedBlType = 135;

// Compared with case. It cannot be mistaken for a vendor id, since "l" is no hexadecimal digit.
const QString BootloaderMark = QStringLiteral("bl");

QString quotedScheme()
{
    return QStringLiteral("\"%1\". Ignoring.").arg(QLatin1String(ZubFirmwareRepository::NamingScheme));
}
} // namespace

ZubFirmwareRepository::ZubFirmwareRepository(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
    if (!m_folder.exists())
        return;
    // The name order makes the result repeatable: of two firmware files with the same key and
    // version, the later name wins in addToIndex.
    const QFileInfoList files = m_folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files)
        addToIndex(file);
}

void ZubFirmwareRepository::addToIndex(const QFileInfo &file)
{
    const QStringList parts = file.completeBaseName().split(QLatin1Char('-'));
    if (parts.size() < 4 || file.suffix().toLower() != QLatin1String("sfwu")) {
        qWarning().noquote() << "Firmware file" << file.fileName() << "misses at least one part of naming scheme"
                             << quotedScheme();
        return;
    }
    const QString versionPart = parts.at(parts.size() - 1).trimmed();
    const QString variantPart = parts.at(parts.size() - 2).trimmed();
    const QString vendorPart = parts.at(parts.size() - 3).trimmed();

    bool variantOk = false;
    // Never negative, because a minus sign would already have been taken as a separator.
    const int variant = variantPart.toInt(&variantOk, 10);
    bool vendorOk = false;
    // Hexadecimal, unlike the variant: "17" here is vendor 23. The range check below also makes
    // the later cast to quint8 lossless.
    const uint vendor = vendorPart.toUInt(&vendorOk, 16);
    const bool vendorValid = vendorOk && vendor >= 1 && vendor <= 254;
    const bool isBootloader = vendorPart == BootloaderMark;
    const bool hasV = versionPart.startsWith(QLatin1Char('v'), Qt::CaseInsensitive);
    const FirmwareVersionNumber version(hasV ? versionPart.mid(1) : QString());

    // A version no device can report would outrank the real newest file and be offered, or required, at every update.
    if (!version.fitsDevice() || !variantOk || !hasV || !(vendorValid || isBootloader)) {
        qWarning().noquote() << "Firmware file" << file.fileName() << "doesn't obey naming scheme" << quotedScheme();
        return;
    }

    if (isBootloader) {
        qDebug().noquote() << "Indexing bootloader file" << file.fileName() << "(Version:" << version.toString()
                           << ", typeId:" << variant << ")";
        // The key uses the text of the parsed version, not the spelling in the file name;
        // blFilename must build its key the same way.
        m_blFiles.insert(qMakePair(variant, version.toString()), file.absoluteFilePath());
        m_blVersions[variant].prepend(version);
        return;
    }

    const FirmwareId id {quint8(vendor), variant};
    if (m_fwFiles.contains(id)) {
        qWarning().noquote() << QStringLiteral("Found surplus firmware file for vendorId=%1, variantId=%2... using "
                                               "the one with highest version number")
                                    .arg(vendorPart)
                                    .arg(variant);
        if (m_fwVersions.value(id) > version)
            return;
    }
    qDebug().noquote() << "Indexing firmware file" << file.fileName() << "(Version:" << version.toString()
                       << ", vendorId:" << vendorPart << ", variantId:" << variant << ")";
    // Both maps change together, so that filename and versionNumber speak of the same file.
    m_fwFiles.insert(id, file.absoluteFilePath());
    m_fwVersions.insert(id, version);
}

// Vendor 7 with firmware variant 0 gives the key (1, 1), vendor 24 with variant 2 gives (24, 3).
ZubFirmwareRepository::FirmwareId ZubFirmwareRepository::fwIdByDeviceData(const DeviceData &deviceData) const
{
    const int vendorId = static_cast<int>(deviceData.vendorId());
    const bool sharesVendorOne = vendorId >= FirstSharingVendor && vendorId <= LastSharingVendor;
    return FirmwareId {sharesVendorOne ? SharedVendorKey : quint8(vendorId), deviceData.firmwareVariant() + 1};
}

FirmwareVersionNumber ZubFirmwareRepository::versionNumber(const DeviceData &deviceData) const
{
    return m_fwVersions.value(fwIdByDeviceData(deviceData), FirmwareVersionNumber());
}

QString ZubFirmwareRepository::filename(const DeviceData &deviceData) const
{
    return m_fwFiles.value(fwIdByDeviceData(deviceData));
}

// Types 128 and 140 give 135, while 134 and 154 come back unchanged.
int ZubFirmwareRepository::blDtiByDeviceData(const DeviceData &deviceData) const
{
    const int typeId = deviceData.typeId();
    if (typeId >= FirstSharedBlType && typeId <= LastSharedBlType && typeId != OwnBlType)
        return SharedBlType;
    return typeId;
}

bool ZubFirmwareRepository::blUpdateRequired(const DeviceData &deviceData, const FirmwareVersionNumber &required,
                                             const FirmwareVersionNumber &current) const
{
    // A type without an indexed file gives an empty list, so the answer then rests on required and
    // current alone.
    return bootloaderUpdateRequired(m_blVersions.value(blDtiByDeviceData(deviceData)), required, current);
}

QString ZubFirmwareRepository::blFilename(const DeviceData &deviceData, const FirmwareVersionNumber &required) const
{
    const int dti = blDtiByDeviceData(deviceData);
    const auto version = newestBootloaderFor(m_blVersions.value(dti), required);
    // The version found comes from the list that addToIndex filled along with m_blFiles, so its
    // path is there.
    return version ? m_blFiles.value(qMakePair(dti, version->toString())) : QString();
}
