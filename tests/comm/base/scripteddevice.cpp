/*
 * Stands in for both the link and the second-generation device behind it. The engine's packets
 * enter through sendDataForProtocol, are recorded and passed to the script, and the script's
 * answers return to the engine through deliverLater and deliver. attach must come before queueCmd
 * or cancelCmd, which use the engine unchecked. FakeV2Device::respond can serve as the script: it
 * tells the steps of a block transfer apart by the header flags alone, apart from the list of
 * message types that are read in blocks.
 */
#include "scripteddevice.h"

#include "comm/base/tv2blockmsg.h"

#include <QtEndian>

ScriptedDevice::ScriptedDevice(QObject *parent)
    : DeviceCommunicator(parent)
{
}

void ScriptedDevice::attach(AbstractDEProtocol *engine)
{
    m_engine = engine;
    connect(engine, &AbstractDEProtocol::cmdProgressed, this, &DeviceCommunicator::cmdProgressed);
    connect(engine, &AbstractDEProtocol::receivedResponse, this, &DeviceCommunicator::receivedResponse);
}

bool ScriptedDevice::sendDataForProtocol(const AbstractDEProtocol *, const QByteArray &bytes)
{
    // A refused send leaves no trace: it is not recorded, not signalled and not answered.
    if (!sendSucceeds)
        return false;
    sent.append(bytes);
    emit packetSent(bytes);
    if (script) {
        for (const QByteArray &answer : script(BasicHeader(bytes)))
            deliverLater(answer);
    }
    return true;
}

bool ScriptedDevice::isReadyForComm(const AbstractDEProtocol *) const
{
    return ready;
}

void ScriptedDevice::notifyTimeout(const DeviceCommand &cmd)
{
    // Recorded before the signal goes out, so a directly connected slot already finds the command
    // in the list.
    timedOut.append(cmd);
    emit cmdTimedOut(cmd);
}

void ScriptedDevice::queueCmd(DeviceCommand cmd)
{
    m_engine->enqueue(cmd);
}

void ScriptedDevice::cancelCmd(DeviceCommand cmd)
{
    m_engine->cancelCmd(cmd);
}

void ScriptedDevice::deliverLater(const QByteArray &packet)
{
    // Queued, so the engine is not re-entered while it is still inside its own send. The packet is
    // captured by value because the caller's reference may be gone by then.
    QMetaObject::invokeMethod(
        this, [this, packet] { deliver(packet); }, Qt::QueuedConnection);
}

void ScriptedDevice::deliver(const QByteArray &packet)
{
    // The QPointer turns null when the engine is deleted, so packets still queued are dropped.
    if (m_engine)
        m_engine->processIncomingData(packet);
}

QList<BasicHeader> ScriptedDevice::sentHeaders() const
{
    QList<BasicHeader> headers;
    for (const QByteArray &bytes : sent)
        headers.append(BasicHeader(bytes));
    return headers;
}

QByteArray devicePacket(const BasicHeader &to, std::initializer_list<BasicHeader::StatusBit> flags,
                        const QByteArray &msgData, quint32 uniqueId)
{
    // Keeps only the host's header and drops its message data; the host's flags are cleared before
    // the answer's own are set.
    BasicHeader answer(to.data().left(BasicHeader::HeaderSize));
    answer.clearFlags();
    for (BasicHeader::StatusBit flag : flags)
        answer.setFlag(flag, true);
    answer.setUniqueId(uniqueId);
    answer.addByteArray(msgData);
    return answer.data();
}

namespace {
QByteArray blockMsg(int blockNo, int nBlocks, const QByteArray &data = QByteArray())
{
    return tV2BlockMsg {quint16(blockNo), quint16(nBlocks)}.toByteArray() + data;
}

QByteArray sizeBytes(int size)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(quint32(size), bytes.data());
    return bytes;
}
} // namespace

// The order of the checks matters: a cancel, a write start and a write block are recognised by
// their flags first, so that only reads and plain commands reach the lower part.
QList<QByteArray> FakeV2Device::respond(const BasicHeader &received)
{
    using B = BasicHeader;
    const QByteArray msgData = received.msgData();
    const int blockSize = tV2BlockMsg::MaxBlockData;
    const bool blo = received.isFlagSet(B::BLO);

    if (received.isFlagSet(B::RES) && !blo) {
        ++cancels;
        return {};
    }
    if (received.isFlagSet(B::BLS) && !blo) {
        // Start of a write: the total size, then the message body.
        const int size = int(qFromLittleEndian<quint32>(msgData.constData()));
        // Rounds up: exactly one block size gives 1, one byte more gives 2.
        m_writeNBlocks = (size - 1) / blockSize + 1;
        written.clear();
        writeBlocks = 0;
        return {devicePacket(received, {B::RES, B::EXP, B::BLO}, blockMsg(0, m_writeNBlocks))};
    }
    if (blo && !received.isRequest()) {
        // One block of a write.
        const int blockNo = qFromLittleEndian<quint16>(msgData.constData());
        // Blocks are joined in order of arrival; the block number only determines which block is
        // asked for next.
        written.append(msgData.mid(tV2BlockMsg::Size));
        ++writeBlocks;
        QList<QByteArray> answers {
            devicePacket(received, {B::RES, B::EXP, B::BLO}, blockMsg(blockNo + 1, m_writeNBlocks))};
        if (blockNo + 1 == m_writeNBlocks)
            answers.append(devicePacket(received, {B::RES}, answerData));
        return answers;
    }
    const int nBlocks = (readData.size() + blockSize - 1) / blockSize;
    if (blo) {
        // The host asks for the next block of a read; the request after the last one closes the transfer.
        const int blockNo = qFromLittleEndian<quint16>(msgData.constData());
        if (blockNo >= nBlocks)
            return {};
        return {devicePacket(received, {B::RES, B::EXP, B::BLO},
                             blockMsg(blockNo, nBlocks, readData.mid(blockNo * blockSize, blockSize)))};
    }
    if (received.isRequest() && blockReadTypes.contains(received.msgType())) {
        // With no data there is no block 0 to carry along, so the start then holds the size alone.
        if (firstBlockWithStart && nBlocks > 0)
            return {devicePacket(received, {B::RES, B::EXP, B::BLS, B::BLO},
                                 sizeBytes(readData.size()) + blockMsg(0, nBlocks, readData.left(blockSize)))};
        return {devicePacket(received, {B::RES, B::EXP, B::BLS}, sizeBytes(readData.size()))};
    }
    return {devicePacket(received, {B::RES}, answerData)};
}
