#pragma once

#include "comm/basicrequest.h"
#include "preset/presetinfolist.h"

#include <QList>
#include <QPointer>

class Device;
class DevicePreset;

// Uploads a preset into one preset position of a device as its binary image. When the device's preset
// preprocessor splits the preset, part i goes to component i, each part after every member has confirmed the
// one before.
class SubmitPresetRequest : public BasicRequest
{
    Q_OBJECT

public:
    // Prepares the parts at once; a preset that does not suit the device makes send() fail with ErrorProcessing.
    // The preset is not owned and must live until the request has sent it.
    SubmitPresetRequest(Device *device, const DevicePreset *preset, PresetInfoList::Index idx);

    void send() override;
    // (finished parts + progress of the current one) / number of parts.
    double totalProgress(double progress) const override;

    PresetInfoList::Index presetIdx() const { return m_idx; }
    bool isPrepared() const { return m_prepared; }
    int nParts() const { return m_parts.size(); }

public slots:
    // Fails with ErrorProcessing.
    void fail();

protected:
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private:
    // False when the part could not be sent (the request has failed or will fail).
    bool sendNextPart();

    QPointer<Device> m_device;
    QPointer<const DevicePreset> m_preset;
    PresetInfoList::Index m_idx;
    QList<DevicePreset *> m_parts;
    int m_currentPart = 0;
    int m_membersLeft = -1;
    bool m_prepared = true;
};
