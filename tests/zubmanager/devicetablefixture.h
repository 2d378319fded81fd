/*
 * Feeds an overview model from a device manager whose serial ports are a list the test rewrites
 * and whose devices queue their commands on a fake transport. A test first builds the model, then
 * makes devices and injects them or lists ports, and reads the table back through cells, flags and
 * actions. Making a device does not enter it in the manager. The port list is shared between
 * fixture and enumerator, so a change reaches the manager at its next poll.
 */
#pragma once

#include "extensiontestdevice.h"

#include "comm/base/abstractserialportenumerator.h"
#include "comm/base/basicheader.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/fakecommunicator.h"
#include "communication/zubdevicemanager.h"
#include "presetlogic/applicationrepository.h"
#include "support/eventloop.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <vector>

// The device table over a device manager with ports of the test's choosing and test devices on a fake transport.
using Model = ZubDeviceOverviewModel;

// Reads through the shared pointer on every call, so the test can change the ports after the
// manager has taken ownership of the enumerator.
class ListedPorts : public AbstractSerialPortEnumerator
{
public:
    explicit ListedPorts(std::shared_ptr<QList<SerialPortInfo>> ports)
        : m_ports(std::move(ports))
    {
    }
    QList<SerialPortInfo> availablePorts() const override { return *m_ports; }

private:
    std::shared_ptr<QList<SerialPortInfo>> m_ports;
};

inline tDeviceData record(quint16 typeId, const FirmwareVersionNumber &firmware, const QString &name)
{
    tDeviceData r;
    r.setTypeId(typeId);
    r.setFirmwareVersion(firmware);
    r.setName(name);
    // The features are a bit mask and the enumerator is a bit position, hence the shift.
    r.setFeatures(1u << DeviceData::AesFeature);
    return r;
}

inline const FirmwareVersionNumber Firmware(1, 2, 0, 0);

class DeviceTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The test's enumerator goes in before the poll interval is set, so that polling works on
        // the test's list, which starts empty.
        manager.setSerialPortEnumerator(std::make_unique<ListedPorts>(m_ports));
        manager.setPollInterval(5);
    }
    void TearDown() override
    {
        // The model goes first, while the manager and the devices it was built over still exist;
        // the deferred deletes are then run before the members are destroyed.
        model.reset();
        TestSupport::drainDeferredDeletes();
    }

    // A port whose device never answers: the manager's identification fails on it.
    SerialPortInfo port(const QString &name) const { return SerialPortInfo::fromPath(m_dir.filePath(name)); }

    void listPorts(const QList<SerialPortInfo> &ports)
    {
        *m_ports = ports;
        // The comparison includes the order of the ports. On a timeout the assertion leaves this
        // helper but not the calling test, which goes on with a failure recorded.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return manager.activeSerialPorts() == ports; }, TestSupport::WillHappenMs));
    }

    void makeModel(bool developerMode = false)
    {
        model = std::make_unique<Model>(&manager, &ApplicationRepository::repository(), developerMode);
    }

    // The fixture owns the device and the returned pointer stays good until the fixture ends,
    // since growth of the vector moves the owning pointers and not the devices. The caller injects
    // it into the manager itself.
    ExtensionTestDevice *makeDevice(const ConnectionInfo &reach, quint16 typeId = 130,
                                    const FirmwareVersionNumber &firmware = Firmware,
                                    const QString &name = QStringLiteral("Amp"))
    {
        m_devices.push_back(std::make_unique<ExtensionTestDevice>(&transport, reach));
        auto *device = static_cast<ExtensionTestDevice *>(m_devices.back().get());
        device->data = DeviceData(record(typeId, firmware, name));
        return device;
    }

    // A table with one listed amplifier that holds the factory presets 0, 1 and 4, its start-up commands cleared.
    ExtensionTestDevice *listAmplifierWithPresets()
    {
        makeModel();
        ExtensionTestDevice *device = makeDevice(ConnectionInfo());
        device->presetList = makePresetList({{0, false}, {1, false}, {4, false}});
        manager.injectDevice(device);
        // Injection may queue commands; dropping them here leaves queuedOfType() with what the
        // test itself causes.
        transport.queued.clear();
        return device;
    }

    DirectlyConnectedDevice *makeDirectDevice(const SerialPortInfo &onPort, quint16 typeId = 130)
    {
        // The number is taken before the vector grows and counts both kinds of device: with two
        // devices already made, this one gets 3.
        m_devices.push_back(std::make_unique<DirectlyConnectedDevice>(
            &transport, ConnectionInfo(onPort), quint32(m_devices.size() + 1), AbstractHeader::V2));
        auto *device = static_cast<DirectlyConnectedDevice *>(m_devices.back().get());
        device->init(DeviceData(record(typeId, Firmware, QStringLiteral("Direct"))), nullptr, nullptr, 1,
                     DeviceDataExtension());
        return device;
    }

    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model->data(model->index(row, column), role);
    }
    bool isEnabled(int row, int column) const
    {
        return model->flags(model->index(row, column)).testFlag(Qt::ItemIsEnabled);
    }
    QList<int> enabledColumns(int row) const
    {
        QList<int> columns;
        for (int c = 0; c < Model::ColumnCount; ++c) {
            if (isEnabled(row, c))
                columns << c;
        }
        return columns;
    }
    QAction *action(int row, Model::ActionId id) const { return model->actionForRow(row, id); }

    // Gives copies in the order of sending and leaves the queue as it is, so repeated calls see
    // earlier commands again.
    QList<DeviceCommand> queuedOfType(int msgType) const
    {
        QList<DeviceCommand> result;
        for (const DeviceCommand &cmd : transport.queued) {
            if (cmd.header->msgType() == msgType)
                result << cmd;
        }
        return result;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<QList<SerialPortInfo>> m_ports = std::make_shared<QList<SerialPortInfo>>();
    ZubDeviceManager manager {&ApplicationRepository::repository(), QHostAddress()};
    FakeCommunicator transport;
    // Declared after the transport, so the devices are destroyed before the transport they point
    // to.
    std::vector<std::unique_ptr<Device>> m_devices;
    std::unique_ptr<Model> model;
};
