#pragma once

#include "comm/devicerequest.h"

#include <QByteArray>
#include <QString>

// Sends a firmware or boot-loader file by block upload to one component of a second-generation device, or to
// each of its components. It finishes when every component has confirmed.
class FirmwareUploadRequest : public DeviceRequest
{
    Q_OBJECT

public:
    enum UploadMode { Firmware = 0, Bootloader = 1 };
    Q_ENUM(UploadMode)

    static constexpr unsigned char AllComponents = 0xFF;

    // Reads the whole file now.
    FirmwareUploadRequest(Device *device, const QString &path, UploadMode mode, unsigned char component);
    // Sends content read before; path only names it in the log.
    FirmwareUploadRequest(Device *device, const QByteArray &content, const QString &path, UploadMode mode,
                          unsigned char component);

    // Fails with ErrorProcessing, sending nothing, when the file could not be read or is empty, or when a
    // factory of the device is of the first generation, which has no block upload of firmware.
    void send() override;

    UploadMode mode() const { return m_mode; }
    unsigned char component() const { return m_component; }
    const QByteArray &content() const { return m_content; }

    // The running command's progress added to the commands already confirmed, over all commands.
    double totalProgress(double progress) const override;

protected:
    QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory) const override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    QString m_path;
    UploadMode m_mode;
    int m_nReceived = 0;
    unsigned char m_component;
    QByteArray m_content;
    bool m_readable = false;
};
