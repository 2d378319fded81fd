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
    for (int i = 0; i < nFactories; ++i) {
        // Distinct sequence ranges, so the commands of different factories never compare equal.
        m_factories.push_back(AbstractDeviceCommandFactory::createDeviceCommandFactory(version, info, nComponents,
                                                                                       quint16(0x100 * (i + 1))));
    }
}

TestDevice::~TestDevice() = default;

QList<const AbstractDeviceCommandFactory *> TestDevice::cmdFactories() const
{
    QList<const AbstractDeviceCommandFactory *> factories;
    for (const auto &factory : m_factories)
        factories.append(factory.get());
    return factories;
}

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
