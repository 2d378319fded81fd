#pragma once

#include "comm/submitdevicedatarequest.h"
#include "comm/testdevice.h"

// A test device that reports a device-data extension of the test's choosing and writes device data through a
// real request, as a device on a serial line does.
class ExtensionTestDevice : public TestDevice
{
    Q_OBJECT

public:
    using TestDevice::TestDevice;

    DeviceDataExtension deviceDataExtension() const override { return extension; }
    SubmitDeviceDataRequest *submitDeviceDataInternal(const DeviceData &record, const QByteArray &ext,
                                                      bool extensionOnly) override
    {
        auto *request = extensionOnly ? new SubmitDeviceDataRequest(this, ext)
                                      : new SubmitDeviceDataRequest(this, record.data(), ext);
        request->send();
        return request;
    }

    // Goes on- or offline and says so.
    void setOnline(bool on)
    {
        online = QBitArray(1, on);
        emit onlineStateChanged(this);
    }

    DeviceDataExtension extension;
};
