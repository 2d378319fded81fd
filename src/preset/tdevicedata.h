#pragma once

#include "preset/firmwareversionnumber.h"
#include "preset/qeltypes.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The identity and network record a device reports for each component: 68 bytes, little-endian, carried byte
// for byte. The record keeps the raw bytes, so fields the application does not interpret (the reserved bytes,
// the name field's tail) travel back to the device exactly as they came.
//
//   0  u16 type id            14 u32 gateway           29 4 bytes reserved
//   2  u8  subnet prefix      18 u32 IP address        33 32 bytes name, Latin-1, zero-terminated
//   3  u8  diagnostic flags   22 u32 features          65 u8  vendor id
//   4  u32 firmware version   26 u8  start-up preset   66 2 bytes reserved
//   8  u16 serial             27 u8  components claimed
//   10 u16 generic flags      28 u8  firmware variant
//   12 2 bytes reserved
class tDeviceData
{
public:
    static constexpr int Size = 68;
    static constexpr int NameFieldSize = 32;
    static constexpr int MaxNameLength = NameFieldSize - 1;

    // All bytes zero.
    tDeviceData() = default;

    // The record at offset, or nothing when fewer than Size bytes are there.
    static std::optional<tDeviceData> fromBytes(const QByteArray &bytes, int offset = 0);
    QByteArray toByteArray() const;

    quint16 typeId() const { return readU16(TypeIdOffset); }
    void setTypeId(quint16 typeId) { writeU16(TypeIdOffset, typeId); }
    quint8 subnetPrefixLength() const { return m_bytes[SubnetPrefixOffset]; }
    void setSubnetPrefixLength(quint8 length) { m_bytes[SubnetPrefixOffset] = length; }
    quint8 diagnosticState() const { return m_bytes[DiagnosticOffset]; }
    void setDiagnosticState(quint8 state) { m_bytes[DiagnosticOffset] = state; }
    bool isDiagnosticFlagSet(int bit) const;

    FirmwareVersionNumber firmwareVersion() const;
    void setFirmwareVersion(const FirmwareVersionNumber &version);

    quint16 serial() const { return readU16(SerialOffset); }
    void setSerial(quint16 serial) { writeU16(SerialOffset, serial); }

    quint16 genericFlags() const { return readU16(GenericFlagsOffset); }
    void setGenericFlags(quint16 flags) { writeU16(GenericFlagsOffset, flags); }
    bool isGenericFlagSet(int bit) const;
    void setGenericFlag(int bit, bool on);

    // IPv4 addresses with the first octet in the most significant byte.
    quint32 gateway() const { return readU32(GatewayOffset); }
    void setGateway(quint32 gateway) { writeU32(GatewayOffset, gateway); }
    quint32 ip() const { return readU32(IpOffset); }
    void setIp(quint32 ip) { writeU32(IpOffset, ip); }

    quint32 features() const { return readU32(FeaturesOffset); }
    void setFeatures(quint32 features) { writeU32(FeaturesOffset, features); }
    bool hasFeature(int bit) const;
    void setFeature(int bit, bool on);

    quint8 startupPreset() const { return m_bytes[StartupPresetOffset]; }
    void setStartupPreset(quint8 preset) { m_bytes[StartupPresetOffset] = preset; }
    quint8 nComponentsClaimed() const { return m_bytes[ComponentsClaimedOffset]; }
    void setNComponentsClaimed(quint8 n) { m_bytes[ComponentsClaimedOffset] = n; }
    quint8 firmwareVariant() const { return m_bytes[FirmwareVariantOffset]; }
    void setFirmwareVariant(quint8 variant) { m_bytes[FirmwareVariantOffset] = variant; }

    // The name field up to its zero byte; a field without one (a damaged record) gives all 32 bytes.
    QByteArray nameBytes() const;
    QString name() const { return QString::fromLatin1(nameBytes()); }
    // Throws IllegalDeviceName and changes nothing unless the name has 1 to 31 characters. Characters outside
    // Latin-1 are stored as '?'; the rest of the field is zero-filled.
    void setName(const QString &name);

    QelTypes::VendorId vendorId() const { return static_cast<QelTypes::VendorId>(m_bytes[VendorIdOffset]); }
    void setVendorId(QelTypes::VendorId id) { m_bytes[VendorIdOffset] = static_cast<quint8>(id); }

    // Compares the fields the application acts on: gateway and prefix length only when an IP address is set;
    // never the diagnostic state, the firmware variant or the reserved bytes.
    friend bool operator==(const tDeviceData &a, const tDeviceData &b);
    friend bool operator!=(const tDeviceData &a, const tDeviceData &b) { return !(a == b); }

private:
    enum Offset {
        TypeIdOffset = 0,
        SubnetPrefixOffset = 2,
        DiagnosticOffset = 3,
        FirmwareVersionOffset = 4,
        SerialOffset = 8,
        GenericFlagsOffset = 10,
        GatewayOffset = 14,
        IpOffset = 18,
        FeaturesOffset = 22,
        StartupPresetOffset = 26,
        ComponentsClaimedOffset = 27,
        FirmwareVariantOffset = 28,
        NameOffset = 33,
        VendorIdOffset = 65,
    };

    quint16 readU16(int offset) const;
    quint32 readU32(int offset) const;
    void writeU16(int offset, quint16 value);
    void writeU32(int offset, quint32 value);

    std::array<quint8, Size> m_bytes {};
};

static_assert(sizeof(tDeviceData) == tDeviceData::Size, "tDeviceData must stay a packed 68-byte record");

Q_DECLARE_METATYPE(tDeviceData)
