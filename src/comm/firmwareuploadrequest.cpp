/*
 * Keeps the image in memory from construction on, so a file changed later does not alter what is
 * sent. send() checks the image and the device's generation before handing over to the base class,
 * for which buildCommands() supplies the commands. processResponse() counts the answers, and that
 * count decides both the finish and the total progress.
 */
#include "comm/firmwareuploadrequest.h"

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/tv2blockmsg.h"

#include <QDebug>
#include <QFile>

FirmwareUploadRequest::FirmwareUploadRequest(Device *device, const QString &path, UploadMode mode,
                                             unsigned char component)
    : FirmwareUploadRequest(device, QByteArray(), path, mode, component)
{
    QFile file(path);
    // Replaces the true set by the delegated constructor, so send() refuses a file that did not
    // open.
    m_readable = file.open(QIODevice::ReadOnly);
    if (m_readable) {
        m_content = file.readAll();
        // readAll() returns what it got before an error, so only this check keeps a partial image
        // from being sent.
        m_readable = file.error() == QFileDevice::NoError;
    }
}

FirmwareUploadRequest::FirmwareUploadRequest(Device *device, const QByteArray &content, const QString &path,
                                             UploadMode mode, unsigned char component)
    : DeviceRequest(device)
    , m_path(path)
    , m_mode(mode)
    , m_component(component)
    , m_content(content)
    , m_readable(true)
{
}

void FirmwareUploadRequest::send()
{
    // A repeated send must count its confirmations from zero.
    m_nReceived = 0;
    if (!m_readable || m_content.isEmpty()) {
        // An empty upload would make the device drop its firmware for nothing.
        qWarning().noquote() << "Firmware file" << m_path << "cannot be read or is empty; nothing is uploaded.";
        failWithoutSending(ErrorProcessing);
        return;
    }
    if (m_content.size() > tV2BlockMsg::MaxPayload) {
        // Sent anyway, its block count and numbers would wrap and the device would take a different image.
        qWarning().noquote() << "Firmware file" << m_path << "is too large for one block transfer:" << m_content.size()
                             << "bytes; nothing is uploaded.";
        failWithoutSending(ErrorProcessing);
        return;
    }
    if (device()) {
        for (const AbstractDeviceCommandFactory *factory : device()->cmdFactories()) {
            if (factory->protocolVersion() != AbstractHeader::V2) {
                qWarning() << "Firmware block upload needs a second-generation device";
                failWithoutSending(ErrorProcessing);
                return;
            }
        }
    }
    DeviceRequest::send();
}

QList<DeviceCommand> FirmwareUploadRequest::buildCommands(const AbstractDeviceCommandFactory *factory) const
{
    return factory->uploadFirmwareCmds(m_content, m_mode == Bootloader, m_component);
}

void FirmwareUploadRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &)
{
    // The response's content is not looked at; with three commands sent, the third response
    // finishes the request.
    if (++m_nReceived == nCmdsSent())
        finish();
}

double FirmwareUploadRequest::totalProgress(double progress) const
{
    if (nCmdsSent() <= 0)
        return progress;
    // With four commands, one confirmed and the next half done, this gives (0.5 + 1) / 4 = 0.375.
    return (progress + m_nReceived) / nCmdsSent();
}
