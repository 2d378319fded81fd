#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/connectioninfo.h"
#include "comm/base/devicecommand.h"
#include "preset/tdevicedata.h"

#include <QByteArray>
#include <QList>

#include <memory>

// Builds the commands of every device operation for one device in the device's protocol generation. Requests
// never build bytes themselves: they ask the device's factory and hand the commands to the transport.
//
// The builders are const so that read-only holders can use them; the sequence numbers they hand out are the
// factory's only changing state.
class AbstractDeviceCommandFactory
{
public:
    virtual ~AbstractDeviceCommandFactory();

    // A second-generation factory starting at firstSeqNo for V2, a first-generation one (which draws its sequence
    // numbers from the process-wide counter) for any other version.
    static std::unique_ptr<AbstractDeviceCommandFactory>
    createDeviceCommandFactory(AbstractHeader::ProtocolVersion version, const ConnectionInfo &info, int nComponents,
                               quint16 firstSeqNo);

    // Every command built afterwards carries the new reach.
    virtual void setConnectionInfo(const ConnectionInfo &info) = 0;
    virtual void setNComponents(int nComponents) = 0;
    virtual ConnectionInfo connectionInfo() const = 0;
    virtual AbstractHeader::ProtocolVersion protocolVersion() const = 0;

    virtual DeviceCommand retrievePresetCmd(quint8 presetNo, quint8 componentId, bool isUserPreset) const = 0;
    virtual DeviceCommand sendPresetCmd(quint8 presetNo, const QByteArray &image, quint8 componentId,
                                        bool isUserPreset) const = 0;
    virtual DeviceCommand erasePresetCmd(quint8 presetNo, bool isUserPreset) const = 0;
    virtual DeviceCommand recallPresetCmd(quint8 presetNo, bool silent, bool isUserPreset) const = 0;
    virtual QList<DeviceCommand> sendDeviceDataCmds(const tDeviceData &data, const QByteArray &extension,
                                                    bool extensionOnly) const = 0;
    virtual QList<DeviceCommand> retrieveDeviceDataCmds() const = 0;
    // A list despite its name: the first generation reorders each component with a command of its own.
    virtual QList<DeviceCommand> reorderPresetsCmd(const QByteArray &order) const = 0;
    virtual DeviceCommand activePresetIdCmd() const = 0;
    virtual QList<DeviceCommand> retrievePresetListCmds() const = 0;
    virtual QList<DeviceCommand> eraseFlashCmds() const = 0;
    // monitoringPeriod in units of 10 ms.
    virtual DeviceCommand liveModePulseCmd(quint16 timeout_ms, quint8 monitoringPeriod) const = 0;
    virtual QList<DeviceCommand> uploadFirmwareCmds(const QByteArray &image, bool bootloader,
                                                    quint8 componentId) const = 0;
    virtual DeviceCommand switchToBootloaderCmd(bool wholeDevice) const = 0;

    virtual int nComponents() const = 0;

protected:
    AbstractDeviceCommandFactory() = default;
    AbstractDeviceCommandFactory(const AbstractDeviceCommandFactory &) = default;
    AbstractDeviceCommandFactory &operator=(const AbstractDeviceCommandFactory &) = default;
};
