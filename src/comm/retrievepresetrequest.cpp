/*
 * Fetches one preset from a device and turns the received image into a DevicePreset through the
 * device's binary converter. The command is built from the index and component given at
 * construction, and a single answer settles the request: it either finishes with a preset or fails
 * with ErrorProcessing.
 */
#include "comm/retrievepresetrequest.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/abstractdevicecommandfactory.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "tools/filesaver.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <memory>

bool RetrievePresetRequest::dumpBinaryIfBroken = false;

RetrievePresetRequest::RetrievePresetRequest(Device *device, PresetInfoList::Index idx, quint8 component)
    : DeviceRequest(device)
    , m_idx(idx)
    , m_component(component)
{
}

void RetrievePresetRequest::dumpBinary(const QByteArray &image)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Creates the folder and any missing parents, since writableLocation() may name a directory
    // that does not exist yet.
    QDir().mkpath(folder);
    FileSaver::save(QDir(folder).filePath(QStringLiteral("preset_dump.bin")), image);
}

QList<DeviceCommand> RetrievePresetRequest::buildCommands(const AbstractDeviceCommandFactory *factory) const
{
    return {factory->retrievePresetCmd(m_idx.number, m_component, m_idx.isUserPreset)};
}

void RetrievePresetRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &data)
{
    BinaryConverter *converter = device() ? device()->binaryConverter() : nullptr;
    if (!converter) {
        qWarning() << "No binary converter to import the received preset";
        fail(ErrorProcessing);
        return;
    }
    std::unique_ptr<DevicePreset> preset;
    try {
        preset = converter->buildPresetFromBinary(data);
    } catch (const QelException &e) {
        qWarning().noquote() << "Failed to import the received preset:" << e.what();
        // Off by default; when set, the image that could not be imported is written out before the
        // request fails.
        if (dumpBinaryIfBroken)
            dumpBinary(data);
        fail(ErrorProcessing);
        return;
    }
    if (!preset) {
        qWarning() << "Failed to import the received preset:"
                   << "no preset";
        fail(ErrorProcessing);
        return;
    }
    // The request becomes the owner before finish() is called, because handlers of finished()
    // fetch the preset there. One that wants to keep it must give it another parent, as
    // PresetBackup::takePreset() does; otherwise it is deleted with the request.
    m_preset = preset.release();
    m_preset->setParent(this);
    finish();
}
