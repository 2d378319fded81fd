/*
 * Lists a folder's SPK files once, in the constructor, by opening each one and keeping those whose
 * reader does not throw.
 */
#include "spkfoldersource.h"

#include "algo/spkreader.h"
#include "presetlogic/amplifiercharacteristic.h"

#include <QDebug>
#include <QDir>

#include <exception>

SpkFolderSource::SpkFolderSource(int deviceTypeId, const QString &folder, const ZUBDeviceConfigRepo *repository)
    : m_deviceTypeId(deviceTypeId)
    , m_characteristic(std::make_unique<AmplifierCharacteristic>(repository))
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.spk")}, QDir::Files, QDir::Name)) {
        try {
            SpkReader reader(dir.filePath(name));
            // Reached only when the reader opened, so a skipped file leaves no gap in the ids: if
            // the second of three fails, the third gets id 2.
            m_files.append(dir.filePath(name));
        } catch (const std::exception &e) {
            qWarning().noquote() << "Measurement" << name << "skipped:" << e.what();
        }
    }
}

SpkFolderSource::~SpkFolderSource() = default;
