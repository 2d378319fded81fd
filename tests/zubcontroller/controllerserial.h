#pragma once

#include "communication/devicemanagerfixture.h"
#include "zubcontroller/runningpreset.h"

#include "comm/connectionpulser.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitpresetrequest.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "presetlogic/applicationrepository.h"
#include "zubcontroller/livesyncer.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <memory>

namespace ControllerTest {

// The device simulator on a pty with a base preset of the test's own, running under an open controller window that
// monitors at 100 ms.
class ControllerOnSimulator : public DeviceManagerFixture
{
protected:
    // Stores the base preset as factory preset 2, recalls it and opens the window once it is in sync; false after a
    // failed expectation. The simulator takes the further arguments (another device type).
    bool start(const DevicePreset &base, const QStringList &simulatorArguments = {})
    {
        // As the application does at start-up: the EQ plots take their markers from it.
        Palette::initQelPalette();
        SimulatedAmplifier *amplifier
            = addAmplifier(FirstId, QStringList {"--firmware-version", "0.9.9.103"} + simulatorArguments);
        if (!amplifier)
            return false;
        list({amplifier->port()});
        device = waitForInitializedDevice(FirstId);
        if (!device || !waitFor([&] { return device->activeBasePresetIndex().has_value(); }))
            return false;
        const PresetInfoList::Index slot(1, false);
        if (!waitForEnd(device->submitPresetToIdx(&base, slot)).finished)
            return false;
        if (!waitForEnd(device->recallPresetByIdx(slot, false)).finished
            || !waitFor([&] { return device->activeBasePresetIndex() == slot; }))
            return false;
        pulser = std::make_unique<ConnectionPulser>(device);
        pulser->setMonitoringPeriod(100);
        pulser->startPulsing(200, 2000);
        window = std::make_unique<ZubControllerWindow>(&ApplicationRepository::repository(), device, pulser.get(),
                                                       false);
        window->show();
        return waitFor([&] { return window->syncManager()->currentLinkState() == SyncManager::InSync; });
    }

    // Waits until the live changes have gone out, then reads the device's running preset; null after a failure.
    std::unique_ptr<DevicePreset> livePreset()
    {
        if (!waitFor([&] { return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync; }))
            return nullptr;
        std::unique_ptr<DevicePreset> live;
        if (!readRunningPreset(device, live).finished)
            return nullptr;
        return live;
    }

    void TearDown() override
    {
        window.reset();
        pulser.reset();
        DeviceManagerFixture::TearDown();
    }

    DirectlyConnectedDevice *device = nullptr;
    std::unique_ptr<ConnectionPulser> pulser;
    std::unique_ptr<ZubControllerWindow> window;
};

} // namespace ControllerTest
