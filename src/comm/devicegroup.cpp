/*
 * Makes several devices answer as one. A write creates a single request bound to the group, which
 * gathers the command factories of every member through cmdFactories(); reading the preset lists
 * or device data instead makes each member send its own request, and a GroupMetaRequest stands for
 * them together. The members keep the results, and the group composes its answers from them on
 * each call. Member signals are emitted again with the group as their argument, so listeners deal
 * with the group alone.
 */
#include "comm/devicegroup.h"

#include "comm/activepresetidrequest.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/groupmetarequest.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievedevicedatarequest.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"

#include <QDebug>
#include <QVector>

#include <stdexcept>

namespace {
constexpr int ActivePresetWriteTimeout_ms = 2000;
constexpr quint8 WholeDevice = 254;
} // namespace

DeviceGroup::DeviceGroup(const QList<DirectlyConnectedDevice *> &members, QObject *parent)
    : Device(parent)
    , m_members(members)
{
    // Both checks come before leadMember() is used, since first() needs a non-empty list and the
    // pointers are dereferenced below without further tests.
    if (m_members.isEmpty())
        throw std::invalid_argument("A device group needs at least one member.");
    if (m_members.contains(nullptr))
        throw std::invalid_argument("A device group cannot have a null member.");

    DirectlyConnectedDevice *lead = leadMember();
    // Converter and preprocessor are read once, here, so the lead member should have been through
    // init() before the group is built.
    setBinaryConverter(lead->binaryConverter());
    setPresetPreprocessor(lead->presetPreprocessor());
    for (DirectlyConnectedDevice *member : qAsConst(m_members)) {
        member->setGroup(this);
        connect(member, &Device::onlineStateChanged, this, [this] { emit onlineStateChanged(this); });
    }
    // Only the lead member's signal is passed on, so reading every member again announces the
    // group once and not once per member.
    connect(lead, &Device::deviceDataChanged, this, [this] { emit deviceDataChanged(this); });
    connect(lead, &Device::retrievedPresetList, this, [this] { emit retrievedPresetList(this); });
}

DeviceGroup::~DeviceGroup() = default;

ConnectionInfo DeviceGroup::connectionInfo() const
{
    return ConnectionInfo();
}

PresetInfoList DeviceGroup::presetInfoList() const
{
    QVector<PresetInfoList> lists;
    lists.reserve(m_members.size());
    for (const DirectlyConnectedDevice *member : m_members)
        lists.append(member->presetInfoList());
    return PresetInfoList(lists);
}

DeviceData DeviceGroup::deviceData() const
{
    // Record i belongs to member i. A member with several components still adds one record, so
    // three members give three records.
    QList<tDeviceData> records;
    for (const DirectlyConnectedDevice *member : m_members)
        records.append(member->deviceData().data());
    return DeviceData(records);
}

DeviceDataExtension DeviceGroup::deviceDataExtension() const
{
    return leadMember()->deviceDataExtension();
}

QString DeviceGroup::name() const
{
    return tr("Group of %1 devices").arg(m_members.size());
}

RenamePresetRequest *DeviceGroup::renamePreset(int position, const QString &name)
{
    return renamePresetAt(position, name);
}

QBitArray DeviceGroup::onlineStatus() const
{
    QBitArray status(m_members.size());
    for (int i = 0; i < m_members.size(); ++i)
        status.setBit(i, m_members.at(i)->isOnline());
    return status;
}

int DeviceGroup::nComponents() const
{
    return leadMember()->nComponents();
}

int DeviceGroup::nMembers() const
{
    return m_members.size();
}

QList<const AbstractDeviceCommandFactory *> DeviceGroup::cmdFactories() const
{
    // The members' lists are joined in member order. Three members with one factory each give
    // three factories, and DeviceRequest::send() then builds the commands once for each of them.
    QList<const AbstractDeviceCommandFactory *> factories;
    for (const DirectlyConnectedDevice *member : m_members)
        factories.append(member->cmdFactories());
    return factories;
}

GroupMetaRequest *DeviceGroup::sendRetrievePresetListRequest()
{
    return requestOfEveryMember(
        [](DirectlyConnectedDevice *member) -> BasicRequest * { return member->sendRetrievePresetListRequest(); });
}

ActivePresetIdRequest *DeviceGroup::sendActivePresetIdRequest()
{
    return leadMember()->sendActivePresetIdRequest();
}

SubmitPresetRequest *DeviceGroup::submitPresetToPresetIdx(const DevicePreset *preset, PresetInfoList::Index idx)
{
    // Bound to the group and not to a member, so that one request covers them all. The longer wait
    // is set before send(), while no command has gone out yet.
    auto *request = new SubmitPresetRequest(this, preset, idx);
    if (idx == PresetInfoList::ActiveIndex)
        request->setCmdTimeout(ActivePresetWriteTimeout_ms);
    request->send();
    return request;
}

RetrievePresetRequest *DeviceGroup::sendRetrievePresetRequest(PresetInfoList::Index idx, quint8 component)
{
    // 254 is tested first because it means the whole device and is no member position. In a group
    // of three, component 1 reads all of the second member, while component 3 has no member and
    // falls through to the failing request.
    if (component == WholeDevice)
        return leadMember()->sendRetrievePresetRequest(idx, WholeDevice);
    if (component < m_members.size())
        return m_members.at(component)->sendRetrievePresetRequest(idx, WholeDevice);
    qWarning() << "Cannot read a preset from member" << component << "of a group of" << m_members.size();
    auto *request = new RetrievePresetRequest(this, idx, component);
    request->failWithoutSending(BasicRequest::ErrorProcessing);
    return request;
}

SubmitDeviceDataRequest *DeviceGroup::submitDeviceDataInternal(const DeviceData &data, const QByteArray &extension,
                                                               bool extensionOnly)
{
    // With extensionOnly set, data is ignored and only the extension goes into the request.
    auto *request = extensionOnly ? new SubmitDeviceDataRequest(this, extension)
                                  : new SubmitDeviceDataRequest(this, data.data(), extension);
    // Connected before send() so that no outcome is missed. Either way the members' records are
    // read back, and what they hold then replaces what was assumed.
    connect(request, &BasicRequest::finished, this, [this] { reloadDeviceData(); });
    connect(request, &BasicRequest::failed, this, [this] { reloadDeviceData(); });
    request->send();
    return request;
}

DeviceCommunicator *DeviceGroup::communicator()
{
    // DeviceRequest takes its transport from here, so a request bound to the group sends the
    // commands for all members through the lead member's transport.
    return leadMember()->communicator();
}

tDeviceData DeviceGroup::patchDeviceDataForMember(const tDeviceData &record, int member) const
{
    if (member < 0 || member >= m_members.size()) {
        qWarning() << "No member" << member << "in a group of" << m_members.size();
        return record;
    }
    // Starts from the member's record, not the given one: only the two values set below are shared
    // across the group, and everything else in the given record is dropped.
    tDeviceData patched = m_members.at(member)->deviceData().data();
    patched.setStartupPreset(record.startupPreset());
    patched.setGenericFlags(record.genericFlags());
    return patched;
}

GroupMetaRequest *DeviceGroup::reloadDeviceData()
{
    return requestOfEveryMember(
        [](DirectlyConnectedDevice *member) -> BasicRequest * { return member->reloadDeviceData(); });
}

GroupMetaRequest *
DeviceGroup::requestOfEveryMember(const std::function<BasicRequest *(DirectlyConnectedDevice *)> &send)
{
    QList<BasicRequest *> requests;
    // Each send() call returns a request that is already on its way; the group request is made
    // once all of them are collected.
    for (DirectlyConnectedDevice *member : qAsConst(m_members))
        requests.append(send(member));
    return new GroupMetaRequest(requests);
}
