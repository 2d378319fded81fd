/*
 * Converts a preset to its binary image and sends it to the members of a device, one part after
 * another. The constructor prepares the parts, send() starts with part 0, and processResponse()
 * counts down the members still to answer before it starts the next part. Each part is converted
 * only when its turn comes, so a conversion error in a later part fails a request that has already
 * sent earlier ones.
 */
#include "comm/submitpresetrequest.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/device.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

#include <QDebug>
#include <QTimer>

SubmitPresetRequest::SubmitPresetRequest(Device *device, const DevicePreset *preset, PresetInfoList::Index idx)
    : BasicRequest(device ? device->communicator() : nullptr)
    , m_device(device)
    , m_preset(preset)
    , m_idx(idx)
{
    bindToDevice(device);
    if (!device || !preset) {
        qWarning() << "Cannot submit a preset without" << (device ? "a preset" : "a device");
        m_prepared = false;
        return;
    }
    try {
        m_parts = device->preparePresetForSending(preset);
    } catch (const QelException &e) {
        // PresetIncompatible says why the preset does not suit the device.
        qWarning().noquote() << e.what();
        m_prepared = false;
    }
    // The request becomes the owner of the parts, which are deleted with it.
    for (DevicePreset *part : qAsConst(m_parts))
        part->setParent(this);
}

void SubmitPresetRequest::send()
{
    m_currentPart = 0;
    if (!m_prepared || !sendNextPart())
        // The caller connects after send(), so the failure has to wait for the event loop.
        QTimer::singleShot(0, this, &SubmitPresetRequest::fail);
}

double SubmitPresetRequest::totalProgress(double progress) const
{
    // With two parts and the second half sent this gives (1 + 0.5) / 2 = 0.75. An unsplit preset
    // has an empty list and counts as one part.
    return (m_currentPart + progress) / qMax(1, m_parts.size());
}

void SubmitPresetRequest::fail()
{
    BasicRequest::fail(ErrorProcessing);
}

void SubmitPresetRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &)
{
    // n is the count before this answer. With two members the first answer sees 2 and waits; the
    // second sees 1 and moves on.
    const int n = m_membersLeft--;
    if (n >= 2) {
        qDebug() << m_membersLeft << "members left to answer...";
        return;
    }
    if (++m_currentPart < m_parts.size()) {
        if (!sendNextPart())
            fail();
        return;
    }
    finish();
}

bool SubmitPresetRequest::sendNextPart()
{
    // With an empty list the original preset goes out as part 0; its pointer is null if the preset
    // has been deleted meanwhile.
    const DevicePreset *preset = m_parts.isEmpty() ? m_preset.data() : m_parts.at(m_currentPart);
    BinaryConverter *converter = m_device ? m_device->binaryConverter() : nullptr;
    if (!preset || !converter) {
        qWarning() << "Cannot submit a preset without" << (preset ? "a binary converter" : "the preset");
        return false;
    }
    QByteArray image;
    try {
        image = converter->convertPresetToBinary(preset);
    } catch (const QelException &e) {
        qWarning().noquote() << "Failed to convert the preset:" << e.what();
        return false;
    }
    const QList<const AbstractDeviceCommandFactory *> factories = m_device->cmdFactories();
    if (factories.isEmpty()) {
        qWarning().noquote() << "No command factory to submit a preset to" << m_device->toString();
        return false;
    }
    m_membersLeft = factories.size();
    for (const AbstractDeviceCommandFactory *factory : factories)
        sendCommand(factory->sendPresetCmd(m_idx.number, image, quint8(m_currentPart), m_idx.isUserPreset));
    return true;
}
