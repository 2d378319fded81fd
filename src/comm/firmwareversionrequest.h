#pragma once

#include "comm/devicerequest.h"
#include "preset/firmwareversionnumber.h"

#include <QList>

// Asks every component of a second-generation device for its firmware version, the boot-loader version it runs
// and the boot-loader version its firmware needs. The answers are kept in arrival order, which is component order
// since the transport sends the commands one after the other.
class FirmwareVersionRequest : public DeviceRequest
{
    Q_OBJECT

public:
    explicit FirmwareVersionRequest(Device *device);

    // Fails with ErrorProcessing, sending nothing, when a factory of the device is not of the second generation:
    // the first generation has no version query.
    void send() override;

    int nAnswers() const { return m_versions.size(); }
    // The versions of one answer; an index without an answer gives the invalid version.
    FirmwareVersionNumber firmwareVersion(int index) const;
    FirmwareVersionNumber currentBootloaderVersion(int index) const;
    FirmwareVersionNumber requiredBootloaderVersion(int index) const;

protected:
    QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory) const override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    struct Versions
    {
        FirmwareVersionNumber firmware;
        FirmwareVersionNumber currentBootloader;
        FirmwareVersionNumber requiredBootloader;
    };

    QList<Versions> m_versions;
};
