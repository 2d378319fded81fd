#pragma once

#include "comm/base/qelparametertype.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>

// The 12-byte command header of first-generation devices, little-endian:
//   0  u16 type (Qel::Parametertype)     4  4 parameter bytes, FF FF FF FF unless a command sets them
//   2  u16 flags: bit 0 request,         8  u16 value; the payload size of a command with payload
//          bit 2 block transfer          10 u16 sequence number
// Every header takes the next number of one process-wide counter.
struct tDevParHeader
{
    static constexpr int Size = 12;
    static constexpr quint16 RequestFlag = 0x0001;
    static constexpr quint16 BlockTransferFlag = 0x0004;
    // The value a device checks before it switches to its firmware-update mode.
    static constexpr quint16 FirmwareUpdateGuard = 0xF1A5;

    // The sequence number the next header takes; wraps from 0xFFFF to 0.
    static std::atomic<quint16> sequence;

    tDevParHeader(Qel::Parametertype type, bool blockTransfer, bool request);

    static tDevParHeader createRetrievePresetHeader(char presetNo);
    static tDevParHeader createSendPresetHeader(char presetNo, quint16 size);
    static tDevParHeader createSendDeviceDataHeader();
    static tDevParHeader createRetrieveDeviceDataHeader();
    static tDevParHeader createReorderPresetsHeader();
    static tDevParHeader createEraseFlashHeader();
    static tDevParHeader createErasePresetHeader(char presetNo);
    static tDevParHeader createRecallPresetHeader(char presetNo, bool silent);
    static tDevParHeader createPing();
    static tDevParHeader createUpdateFirmwareHeader();
    static tDevParHeader createLiveModeHeader(quint16 timeout_ms, quint8 monitoringPeriod);

    QByteArray toByteArray() const;
    bool isRequest() const { return flags & RequestFlag; }
    bool isBlockTransfer() const { return flags & BlockTransferFlag; }

    quint16 type = 0;
    quint16 flags = 0;
    quint8 params[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    quint16 value = 0;
    quint16 seqNo = 0;
};

static_assert(sizeof(tDevParHeader) == tDevParHeader::Size, "tDevParHeader must stay a 12-byte record");
