/*
 * Reads device type and version out of the names of a folder's files and answers lookups from the
 * tables built that way. The constructor passes each listed file to addToIndex, which either logs
 * and drops it or enters it in the firmware or the boot loader tables. The lookups turn a device
 * into its type id through m_deviceType and read these tables without touching the disk, so a file
 * that appears later is unknown until addToIndex gets it.
 */
#include "comm/firmwarerepository.h"

#include <QDebug>
#include <QFileInfo>

namespace {
const QString BootloaderMark = QStringLiteral("bl");
const QString Scheme = QStringLiteral("\"<name>-<typeId>-<version>.sfwu\". Ignoring.");
} // namespace

FirmwareRepository::FirmwareRepository(const QString &folder, bool admitFwu, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_admitFwu(admitFwu)
    , m_deviceType([](const DeviceData &data) { return int(data.typeId()); })
{
    if (!m_folder.exists())
        return;
    const QFileInfoList files = m_folder.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo &file : files)
        addToIndex(file);
}

FirmwareRepository::~FirmwareRepository() = default;

void FirmwareRepository::addToIndex(const QFileInfo &file)
{
    // The complete base name ends at the last dot, so the dots of the version survive. Parts are
    // taken from the end: "my-box-12bl-1.2.3.sfwu" gives version "1.2.3" and type text "12bl",
    // however many dashes the name holds.
    const QStringList parts = file.completeBaseName().split(QLatin1Char('-'));
    const QString suffix = file.suffix();
    const bool suffixOk = suffix == QLatin1String("sfwu") || (m_admitFwu && suffix == QLatin1String("fwu"));
    if (parts.size() < 3 || !suffixOk) {
        qCritical().noquote() << "Firmware file" << file.fileName() << "misses at least one part of naming scheme"
                              << Scheme;
        return;
    }
    const QString versionText = parts.at(parts.size() - 1).trimmed();
    QString typeText = parts.at(parts.size() - 2).trimmed();
    const bool isBootloader = typeText.endsWith(BootloaderMark);
    // "12bl" becomes "12"; with the mark left on, the number conversion below would fail.
    if (isBootloader)
        typeText.chop(BootloaderMark.size());

    bool typeOk = false;
    const int typeId = typeText.toInt(&typeOk, 10);
    const FirmwareVersionNumber version(versionText);
    // A version no device can report would outrank the real newest file at every update.
    if (!typeOk || !version.fitsDevice()) {
        qCritical().noquote() << "Firmware file" << file.fileName() << "doesn't obey naming scheme" << Scheme;
        return;
    }

    if (isBootloader) {
        qDebug().noquote() << "Indexing bootloader file" << file.fileName() << "(Version:" << versionText
                           << ", typeId:" << typeId << ")";
        // The key uses the normalised version text, not the one in the file name, because
        // blFilename looks the path up by toString() as well.
        m_blFiles.insert(qMakePair(typeId, version.toString()), file.absoluteFilePath());
        m_blVersions.insert(typeId, version);
        return;
    }

    if (m_fwFiles.contains(typeId)) {
        qWarning().noquote() << "Found surplus firmware file for typeId" << typeId
                             << "... using the one with highest version number";
        // An equal version passes this test, so of two files with the same version the one indexed
        // later stays.
        if (m_fwVersions.value(typeId) > version)
            return;
    }
    qDebug().noquote() << "Indexing firmware file" << file.fileName() << "(Version:" << versionText
                       << ", typeId:" << typeId << ")";
    m_fwFiles.insert(typeId, file.absoluteFilePath());
    m_fwVersions.insert(typeId, version);
}

FirmwareVersionNumber FirmwareRepository::versionNumber(const DeviceData &deviceData) const
{
    return m_fwVersions.value(m_deviceType(deviceData), FirmwareVersionNumber());
}

QString FirmwareRepository::filename(const DeviceData &deviceData) const
{
    return m_fwFiles.value(m_deviceType(deviceData));
}

bool FirmwareRepository::blUpdateRequired(const DeviceData &deviceData, const FirmwareVersionNumber &required,
                                          const FirmwareVersionNumber &current) const
{
    return bootloaderUpdateRequired(m_blVersions.values(m_deviceType(deviceData)), required, current);
}

QString FirmwareRepository::blFilename(const DeviceData &deviceData, const FirmwareVersionNumber &required) const
{
    const int typeId = m_deviceType(deviceData);
    // The choice among the versions is made first; the path then follows from type id and version
    // text.
    const auto version = newestBootloaderFor(m_blVersions.values(typeId), required);
    return version ? m_blFiles.value(qMakePair(typeId, version->toString())) : QString();
}
