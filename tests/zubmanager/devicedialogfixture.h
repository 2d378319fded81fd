#pragma once

#include "extensiontestdevice.h"

#include "comm/base/basicheader.h"
#include "comm/fakecommunicator.h"
#include "presetlogic/applicationrepository.h"
#include "support/dialoganswerer.h"
#include "support/eventloop.h"
#include "support/showntext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>

// Answers every message box that a dialog under test opens with Ok, and keeps what it said.
using MessageBoxCloser = DialogAnswerer;

// A dialog over one online test device on a serial line whose device-data writes reach the transport double.
class DeviceDialogFixture : public testing::Test
{
protected:
    DeviceDialogFixture()
    {
        device.data = DeviceData(tDeviceData());
        device.data.data().setName(QStringLiteral("Amp"));
    }
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    void setIdentity(quint32 features, quint16 typeId, quint16 serial, quint8 vendorId)
    {
        tDeviceData &r = device.data.data();
        r.setFeatures(features);
        r.setTypeId(typeId);
        r.setSerial(serial);
        r.setVendorId(QelTypes::VendorId(vendorId));
    }
    template<typename T> static T *child(QDialog &dialog, const char *name)
    {
        T *widget = dialog.findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The text a label shows: rich text as rendered, plain text as it is.
    static QString shownText(const QLabel *label) { return TestSupport::shownText(label); }

    // The device-data writes queued so far: the selector (0 record and extension, 1 extension alone) and what
    // follows it.
    struct Written
    {
        quint16 selector;
        QByteArray rest;
    };
    QList<Written> writes() const
    {
        QList<Written> result;
        for (const DeviceCommand &cmd : transport.queued) {
            if (cmd.header->msgType() != BasicHeader::MsgDeviceData)
                continue;
            const QByteArray msg = cmd.header->msgData();
            result.append({quint16(quint8(msg.at(0)) | quint8(msg.at(1)) << 8), msg.mid(2)});
        }
        return result;
    }
    // Lets the queued sends reach the transport.
    static void settle() { TestSupport::drainDeferredDeletes(); }

    static ZUBDeviceConfigRepo *repo() { return &ApplicationRepository::repository(); }

    FakeCommunicator transport;
    ExtensionTestDevice device {&transport, ConnectionInfo(SerialPortInfo::fromPath(QStringLiteral("/dev/ttyAmp")))};
    MessageBoxCloser boxes;
};
