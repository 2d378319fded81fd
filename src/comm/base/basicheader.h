#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/tv2blockmsg.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// A second-generation device message: the 12-byte header followed by the payload, held as one implicitly
// shared byte array exactly as it travels. Multi-byte fields are little-endian.
//
// Received bytes are adopted unchecked, so every read tolerates an array shorter than the header (missing
// bytes read as 0) and every write first completes the header with zero bytes.
class BasicHeader : public AbstractHeader
{
public:
    static constexpr int HeaderSize = 12;
    static constexpr quint8 Version = 1;

    enum MsgType : quint8 {
        MsgPing = 0,
        MsgLiveCommand = 1,
        MsgDeviceData = 2,
        MsgPresetList = 3,
        MsgActivePreset = 4,
        MsgPresetDelete = 5,
        MsgPresetTransfer = 6,
        MsgEraseFlash = 7,
        MsgLiveModePulse = 9,
        MsgMonitoring = 10,
        MsgFirmwareUpload = 11,
        MsgBootloader = 12,
    };

    // Bit numbers in the 16-bit flags word.
    enum StatusBit {
        RES = 0, // a response; a device message without it is unsolicited
        EXP = 1, // an answer is expected
        REQ = 2, // the command asks for data
        ERR = 3, // rejected; payload bytes 0..3 hold the error code
        BLS = 4, // block transfer start; payload bytes 0..3 hold the total size
        BLO = 5, // one block or a request for one
        WAI = 6, // the device asks the host to wait
    };

    // A ping with no flags, unique id, sequence number and component 0.
    BasicHeader();
    explicit BasicHeader(const QByteArray &bytes);

    ProtocolVersion protocolVersion() const override;
    QByteArray data() const override;
    bool isFlagSet(int bit) const override;
    bool isFinalResponse() const override;
    bool isError() const override;
    bool isRequest() const override;
    bool isBlockTransfer() const override;
    DeviceError deviceError() const override;
    quint32 uniqueId() const override;
    quint16 seqNo() const override;
    quint8 componentId() const override;
    quint16 msgType() const override;
    QByteArray msgData() const override;

    // A complete header that carries the second-generation version byte.
    bool isValid() const;

    void setFlag(StatusBit bit, bool on);
    void clearFlags();
    void setMsgType(MsgType type);
    void setUniqueId(quint32 uniqueId);
    void setSeqNo(quint16 seqNo);
    void setComponentId(quint8 componentId);

    void addData(const char *data, int size);
    void addByteArray(const QByteArray &bytes);
    // Sets the type and appends the 4 zero bytes of a message without arguments.
    void addGenericMsg(MsgType type);
    // Puts the total size of a block transfer in front of any payload already present.
    void insertBlockSize(int size);
    void clearPayload();
    // Turns a copy of a command's header into the block message that carries or requests one block; any
    // payload is replaced by the block record and its data.
    void setBlock(const tV2BlockMsg &block, const QByteArray &blockData);

    QString toString() const;

private:
    quint8 byteAt(int offset) const;
    quint16 flags() const;
    void setFlags(quint16 flags);
    // Detaches the shared bytes and makes sure the whole header is present.
    char *writableHeader();

    QByteArray m_bytes;
};

Q_DECLARE_METATYPE(BasicHeader)
