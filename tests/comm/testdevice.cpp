/*
 * Implements the test device, which owns its command factories and passes them to requests as
 * plain pointers, plus helpers that build and read preset data. The helpers share one convention:
 * an entry is a number with a user flag, so an answer made from entries can be compared with the
 * entries that commands address.
 */
#include "testdevice.h"

#include "comm/activepresetidrequest.h"
#include "comm/retrievepresetlistrequest.h"
#include "preset/tpresetinfo.h"

TestDevice::TestDevice(DeviceCommunicator *communicator, const ConnectionInfo &info, int nFactories,
                       AbstractHeader::ProtocolVersion version, int nComponents, QObject *parent)
    : Device(parent)
    , m_communicator(communicator)
    , m_info(info)
    , m_nComponents(nComponents)
{
    // The first factory starts at 0x100, the second at 0x200, and so on.
    for (int i = 0; i < nFactories; ++i) {
        // Distinct sequence ranges, so the commands of different factories never compare equal.
        m_factories.push_back(AbstractDeviceCommandFactory::createDeviceCommandFactory(version, info, nComponents,
                                                                                       quint16(0x100 * (i + 1))));
    }
}

TestDevice::~TestDevice() = default;

// The pointers stay owned by the device and must not be used after it is destroyed.
QList<const AbstractDeviceCommandFactory *> TestDevice::cmdFactories() const
{
    QList<const AbstractDeviceCommandFactory *> factories;
    for (const auto &factory : m_factories)
        factories.append(factory.get());
    return factories;
}

// Already sent when returned, so callers connect to its signals afterwards.
RetrievePresetListRequest *TestDevice::sendRetrievePresetListRequest()
{
    auto *request = new RetrievePresetListRequest(this);
    request->send();
    return request;
}

ActivePresetIdRequest *TestDevice::sendActivePresetIdRequest()
{
    auto *request = new ActivePresetIdRequest(this);
    request->send();
    return request;
}

PresetInfoList makePresetList(const QList<PresetInfoList::Index> &entries)
{
    QList<tPresetInfo> records;
    for (PresetInfoList::Index idx : entries) {
        tPresetInfo record;
        record.setNumber(idx.number);
        record.setUserPreset(idx.isUserPreset);
        record.setName(QStringLiteral("P%1").arg(idx.number));
        records.append(record);
    }
    PresetInfoList list;
    list.addComponent(records, 0);
    return list;
}

QByteArray presetListAnswer(const QList<PresetInfoList::Index> &entries)
{
    // Four zero bytes go in front of the serialised list.
    return QByteArray::fromHex("00000000") + makePresetList(entries).toBinary();
}

PresetInfoList::Index addressedPresetIdx(const DeviceCommand &cmd)
{
    // User flag, 0, number, 0; a block transfer start puts the 4-byte size in front.
    const QByteArray msg = cmd.header->msgData().mid(cmd.header->isBlockTransfer() ? 4 : 0).leftJustified(4, '\0');
    // The padding to four bytes above keeps both reads in range for a short or empty message.
    return PresetInfoList::Index(quint8(msg.at(2)), msg.at(0) != 0);
}
