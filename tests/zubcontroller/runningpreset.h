#pragma once

#include "comm/device.h"
#include "comm/retrievepresetrequest.h"
#include "communication/devicemanagerfixture.h"
#include "preset/devicepreset.h"

#include <memory>

namespace ControllerTest {

// Reads the preset the device runs now (component 0xFE) into `live`; the outcome tells whether the read finished.
inline RequestOutcome readRunningPreset(Device *device, std::unique_ptr<DevicePreset> &live)
{
    RetrievePresetRequest *read = device->retrieveActivePreset(0xFE);
    return waitForEnd(read, [&] {
        live.reset(read->preset());
        if (live)
            live->setParent(nullptr);
    });
}

} // namespace ControllerTest
