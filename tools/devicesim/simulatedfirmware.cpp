/*
 * Keeps an upload and its installation apart: takeUpload only notes that an image was accepted,
 * and restart uses up that note and changes the running version that versionAnswer reports.
 */
#include "simulatedfirmware.h"

#include <QtEndian>

SimulatedFirmware::SimulatedFirmware(const FirmwareVersionNumber &running)
    : m_running(running)
{
}

QByteArray SimulatedFirmware::versionAnswer() const
{
    // Zero-filled, so bytes 0, 1 and 14 to 17 stay zero around the three versions at 2, 6 and 10.
    QByteArray msg(VersionAnswerSize, '\0');
    qToLittleEndian<quint32>(m_running.toUint32(), msg.data() + 2);
    // The boot loader is what the firmware needs: no boot-loader update is ever due.
    qToLittleEndian<quint32>(m_bootloader.toUint32(), msg.data() + 6);
    qToLittleEndian<quint32>(m_bootloader.toUint32(), msg.data() + 10);
    return msg;
}

bool SimulatedFirmware::acceptsUploadOf(quint32 size) const
{
    return m_outcome == UploadOutcome::Install && size > 0 && size <= quint32(MaxUploadSize);
}

bool SimulatedFirmware::takeUpload(const QByteArray &image)
{
    if (!acceptsUploadOf(quint32(image.size())))
        return false;
    m_uploadTaken = true;
    return true;
}

std::optional<FirmwareVersionNumber> SimulatedFirmware::restart()
{
    if (!m_uploadTaken)
        return std::nullopt;
    // Cleared so that a second restart without another upload returns nothing.
    m_uploadTaken = false;
    if (m_updateVersion)
        m_running = *m_updateVersion;
    return m_running;
}
