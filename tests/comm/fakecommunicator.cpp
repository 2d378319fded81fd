/*
 * Stands in for a transport in request tests by recording what is queued or cancelled and
 * signalling outcomes on demand. A test waits with waitForQueued, takes a command from the queued
 * list and passes it to answer, answerError, timeOut or progress, which emit the matching signal
 * before they return. The answer builders take type and sequence number from the command and use
 * the format of its protocol generation.
 */
#include "fakecommunicator.h"

#include "comm/base/basicheader.h"
#include "comm/base/responseheader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtEndian>

FakeCommunicator::FakeCommunicator(QObject *parent)
    : DeviceCommunicator(parent)
{
}

void FakeCommunicator::queueCmd(DeviceCommand cmd)
{
    // Recorded before the signal, so a slot of cmdQueued already finds the command in the list.
    queued.append(cmd);
    emit cmdQueued(cmd);
}

void FakeCommunicator::cancelCmd(DeviceCommand cmd)
{
    cancelled.append(cmd);
}

bool FakeCommunicator::waitForQueued(int n, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (queued.size() < n && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return queued.size() >= n;
}

AbstractHeaderPtr FakeCommunicator::v2Answer(const DeviceCommand &cmd, const QByteArray &msgData)
{
    // Cuts off the command's own message data, so that msgData starts right behind the header.
    BasicHeader answer(cmd.header->data().left(BasicHeader::HeaderSize));
    answer.setFlag(BasicHeader::RES, true);
    answer.setFlag(BasicHeader::REQ, false);
    answer.setFlag(BasicHeader::BLS, false);
    answer.setUniqueId(DeviceUniqueId);
    answer.addByteArray(msgData);
    return AbstractHeaderPtr(new BasicHeader(answer));
}

AbstractHeaderPtr FakeCommunicator::v2ErrorAnswer(const DeviceCommand &cmd, quint32 errorCode)
{
    QByteArray code(4, '\0');
    qToLittleEndian(errorCode, code.data());
    BasicHeader answer(v2Answer(cmd, code)->data());
    answer.setFlag(BasicHeader::ERR, true);
    return AbstractHeaderPtr(new BasicHeader(answer));
}

AbstractHeaderPtr FakeCommunicator::v1Answer(const DeviceCommand &cmd, const QByteArray &value, bool accepted)
{
    // The fields lie little-endian at fixed offsets: type at 0, flags at 2, unique id at 4,
    // sequence number at 8 and the value at 10. A one-byte value leaves 11 bytes.
    QByteArray bytes(ResponseHeader::Size, '\0');
    qToLittleEndian(quint16(cmd.header->msgType()), bytes.data());
    quint16 flags = 1u << ResponseHeader::AnswerBit;
    if (accepted)
        flags |= 1u << ResponseHeader::AcceptedBit;
    qToLittleEndian(flags, bytes.data() + 2);
    qToLittleEndian(DeviceUniqueId, bytes.data() + 4);
    qToLittleEndian(quint16(cmd.header->seqNo()), bytes.data() + 8);
    bytes.replace(10, qMin(2, value.size()), value.left(2));
    // A value of fewer than two bytes makes a short answer, as a damaged one would be.
    bytes.truncate(10 + qMin(2, value.size()));
    return AbstractHeaderPtr(new ResponseHeader(bytes));
}

void FakeCommunicator::respond(const DeviceCommand &cmd, const AbstractHeaderPtr &header, const QByteArray &blockData)
{
    emit receivedResponse(cmd, header, blockData);
}

void FakeCommunicator::answer(const DeviceCommand &cmd, const QByteArray &msgData, const QByteArray &blockData)
{
    const AbstractHeaderPtr header
        = cmd.header->protocolVersion() == AbstractHeader::V2 ? v2Answer(cmd, msgData) : v1Answer(cmd, msgData);
    respond(cmd, header, blockData);
}

void FakeCommunicator::answerError(const DeviceCommand &cmd, quint32 errorCode)
{
    // A first-generation answer does not carry errorCode here; the cleared accepted bit alone
    // tells of the rejection.
    const AbstractHeaderPtr header = cmd.header->protocolVersion() == AbstractHeader::V2
        ? v2ErrorAnswer(cmd, errorCode)
        : v1Answer(cmd, QByteArray(2, '\0'), false);
    respond(cmd, header);
}

void FakeCommunicator::timeOut(const DeviceCommand &cmd)
{
    emit cmdTimedOut(cmd);
}

void FakeCommunicator::progress(const DeviceCommand &cmd, double value)
{
    emit cmdProgressed(cmd, value);
}

QHostAddress FakeCommunicator::localIpForIpAddr(const QHostAddress &host)
{
    localIpLookups.append(host);
    return localIp;
}
