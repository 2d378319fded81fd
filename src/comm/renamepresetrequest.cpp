/*
 * Renames a stored preset by a read, a change of name in the image and a write to the same index.
 * send() starts the read, processResponse() counts answers in both phases, and onPresetReceived()
 * joins them by moving m_state from WaitingForPreset to SendingRenamedPreset. One counter,
 * m_membersLeft, serves both phases, so it is set anew for each.
 */
#include "comm/renamepresetrequest.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/abstractdevicecommandfactory.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

#include <QDebug>

namespace {
constexpr quint8 WholeDevice = 0xFE;
} // namespace

RenamePresetRequest::RenamePresetRequest(Device *device, const QString &name, PresetInfoList::Index idx)
    : DeviceRequest(device)
    , m_idx(idx)
    , m_name(name)
{
}

RenamePresetRequest::~RenamePresetRequest() = default;

void RenamePresetRequest::send()
{
    // Checked before anything is read: the name is set only while the device's answer is handled.
    if (!DevicePreset::isValidName(m_name)) {
        qWarning().noquote() << "Illegal preset name:" << m_name;
        m_state = Failed;
        failWithoutSending(ErrorProcessing);
        return;
    }
    DeviceRequest::send();
    // Every member answers the read before the writes go out, so that no read answer counts as a write taken.
    m_membersLeft = nCmdsSent();
}

QList<DeviceCommand> RenamePresetRequest::buildCommands(const AbstractDeviceCommandFactory *factory) const
{
    return {factory->retrievePresetCmd(m_idx.number, WholeDevice, m_idx.isUserPreset)};
}

void RenamePresetRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &data)
{
    const int n = m_membersLeft--;
    // Only the first answer to the read is kept; later ones merely count down. The state check
    // keeps answers to the write out of m_image.
    if (m_state == WaitingForPreset && m_image.isNull())
        m_image = data;
    // n is the count before this answer. With two members the first answer sees n = 2 and waits,
    // the second sees n = 1 and moves the request on.
    if (n >= 2) {
        qDebug() << m_membersLeft << "members left to answer...";
        return;
    }
    switch (m_state) {
    case WaitingForPreset:
        onPresetReceived(m_image);
        break;
    case SendingRenamedPreset:
        m_state = Done;
        finish();
        break;
    default:
        qWarning() << "Received unexpected response in state" << int(m_state);
        break;
    }
}

void RenamePresetRequest::onPresetReceived(const QByteArray &image)
{
    BinaryConverter *converter = device() ? device()->binaryConverter() : nullptr;
    if (!converter) {
        failWith(QStringLiteral("No binary converter to import the received preset"), QString());
        return;
    }
    try {
        m_preset = converter->buildPresetFromBinary(image);
    } catch (const QelException &e) {
        failWith(QStringLiteral("Failed to import the received preset:"), QString::fromUtf8(e.what()));
        return;
    }
    if (!m_preset) {
        failWith(QStringLiteral("Failed to import the received preset:"), QStringLiteral("no preset"));
        return;
    }
    // Switched before the write commands go out, so that their answers are counted as writes and
    // end in finish().
    m_state = SendingRenamedPreset;
    QByteArray renamed;
    try {
        m_preset->setName(m_name);
        // The new name goes into the received image itself, in the form the preset holds after
        // setName().
        renamed = converter->renamedImage(image, m_preset->getName());
    } catch (const QelException &e) {
        failWith(QStringLiteral("Failed to rename the received preset:"), QString::fromUtf8(e.what()));
        return;
    }
    // One write per command factory, and the counter starts again at that number before the first
    // is sent.
    const QList<const AbstractDeviceCommandFactory *> factories = device()->cmdFactories();
    m_membersLeft = factories.size();
    for (const AbstractDeviceCommandFactory *factory : factories)
        sendCommand(factory->sendPresetCmd(m_idx.number, renamed, 0, m_idx.isUserPreset));
}

void RenamePresetRequest::failWith(const QString &what, const QString &message)
{
    if (message.isEmpty())
        qWarning().noquote() << what;
    else
        qWarning().noquote() << what << message;
    m_state = Failed;
    fail(ErrorProcessing);
}
