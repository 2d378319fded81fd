#pragma once

#include "comm/devicerequest.h"
#include "preset/presetinfolist.h"

#include <QByteArray>
#include <QString>

#include <memory>

class DevicePreset;

// Gives a stored preset a new name: reads it from the whole device, renames it and writes it back to the same
// position.
class RenamePresetRequest : public DeviceRequest
{
    Q_OBJECT

public:
    enum State {
        WaitingForPreset = 0,
        SendingRenamedPreset = 1,
        Done = 2,
        Failed = 3,
    };

    RenamePresetRequest(Device *device, const QString &name, PresetInfoList::Index idx);
    ~RenamePresetRequest() override;

    // A name that is not a legal preset name sends nothing and fails with ErrorProcessing.
    void send() override;

    PresetInfoList::Index presetIdx() const { return m_idx; }
    QString newName() const { return m_name; }
    State state() const { return m_state; }

protected:
    QList<DeviceCommand> buildCommands(const AbstractDeviceCommandFactory *factory) const override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;
    // Renames the image's preset and sends it back.
    void onPresetReceived(const QByteArray &image);

private:
    void failWith(const QString &what, const QString &message);

    PresetInfoList::Index m_idx;
    QString m_name;
    State m_state = WaitingForPreset;
    int m_membersLeft = -1;
    // The first member's answer to the read.
    QByteArray m_image;
    std::unique_ptr<DevicePreset> m_preset;
};
