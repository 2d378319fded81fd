/*
 * Builds the command headers and writes them out as bytes. Each factory goes through the
 * constructor, which sets type and flags and draws the sequence number, then overwrites only the
 * fields its command needs; toByteArray lays the result out for the wire. Copying a header keeps
 * its number, so only this constructor advances the shared counter.
 */
#include "comm/base/tdevparheader.h"

#include <QtEndian>

std::atomic<quint16> tDevParHeader::sequence {0};

// Request and block transfer together give flags 0x0005. The atomic fetch_add hands different
// numbers to two threads that build headers at the same time.
tDevParHeader::tDevParHeader(Qel::Parametertype type, bool blockTransfer, bool request)
    : type(type)
    , flags(quint16((request ? RequestFlag : 0) | (blockTransfer ? BlockTransferFlag : 0)))
    , seqNo(sequence.fetch_add(1))
{
}

tDevParHeader tDevParHeader::createRetrievePresetHeader(char presetNo)
{
    tDevParHeader header(Qel::ParPreset, true, true);
    // Bytes 1 and 2 keep their 0xFF default, so preset 5 goes out as 00 FF FF 05.
    header.params[0] = 0;
    header.params[3] = quint8(presetNo);
    return header;
}

tDevParHeader tDevParHeader::createSendPresetHeader(char presetNo, quint16 size)
{
    tDevParHeader header(Qel::ParPreset, true, false);
    header.params[0] = 0;
    header.params[3] = quint8(presetNo);
    header.value = size;
    return header;
}

tDevParHeader tDevParHeader::createSendDeviceDataHeader()
{
    tDevParHeader header(Qel::ParDeviceData, true, false);
    header.value = 68;
    return header;
}

tDevParHeader tDevParHeader::createRetrieveDeviceDataHeader()
{
    return tDevParHeader(Qel::ParDeviceData, true, true);
}

tDevParHeader tDevParHeader::createReorderPresetsHeader()
{
    tDevParHeader header(Qel::ParPresetList, true, false);
    header.params[0] = 1;
    return header;
}

tDevParHeader tDevParHeader::createEraseFlashHeader()
{
    return tDevParHeader(Qel::ParEraseFlash, false, false);
}

tDevParHeader tDevParHeader::createErasePresetHeader(char presetNo)
{
    tDevParHeader header(Qel::ParErasePreset, false, false);
    header.params[3] = quint8(presetNo);
    return header;
}

tDevParHeader tDevParHeader::createRecallPresetHeader(char presetNo, bool silent)
{
    tDevParHeader header(Qel::ParPresetRecall, false, false);
    header.params[3] = quint8(presetNo);
    header.value = silent ? 1 : 0;
    return header;
}

tDevParHeader tDevParHeader::createPing()
{
    return tDevParHeader(Qel::ParPing, false, false);
}

tDevParHeader tDevParHeader::createUpdateFirmwareHeader()
{
    tDevParHeader header(Qel::ParPing, false, false);
    // The type is the same as a ping's; only this value sets the two apart, so a plain ping must
    // leave it 0.
    header.value = FirmwareUpdateGuard;
    return header;
}

tDevParHeader tDevParHeader::createLiveModeHeader(quint16 timeout_ms, quint8 monitoringPeriod)
{
    tDevParHeader header(Qel::ParLiveMode, false, false);
    // All four bytes are written here, since any left alone would go out as 0xFF.
    header.params[0] = monitoringPeriod;
    header.params[1] = 0;
    header.params[2] = 0;
    header.params[3] = 0;
    header.value = timeout_ms;
    return header;
}

QByteArray tDevParHeader::toByteArray() const
{
    QByteArray bytes(Size, '\0');
    char *out = bytes.data();
    qToLittleEndian<quint16>(type, out);
    qToLittleEndian<quint16>(flags, out + 2);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char(params[i]);
    qToLittleEndian<quint16>(value, out + 8);
    qToLittleEndian<quint16>(seqNo, out + 10);
    return bytes;
}
