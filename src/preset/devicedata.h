#pragma once

#include "preset/firmwareversionnumber.h"
#include "preset/qeltypes.h"
#include "preset/tdevicedata.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QValidator>

// A device's identity records, one per component in component order. The accessors and setters work on the
// first record; componentData reaches the others. Before a device has reported anything the list is empty
// (isValid is false): reads then see an all-zero record, and the first write adds component 0.
class DeviceData
{
public:
    // Hardware feature bits of the features word.
    enum Feature {
        Analog2Feature = 0, // set: two-channel analog input, clear: DRC analog input
        AesFeature = 1,
        DanteFeature = 2,
        SrcFeature = 3, // sample-rate converter
        IntShiftRegFeature = 4,
        ExtShiftRegFeature = 5,
        ExtMcuFeature = 6,
    };

    DeviceData() = default;
    explicit DeviceData(const tDeviceData &record);
    explicit DeviceData(const QList<tDeviceData> &records);

    const tDeviceData &data() const;
    // Detaches the shared records first.
    tDeviceData &data();
    const QList<tDeviceData> &records() const { return m_records; }

    // A device data holding a copy of record i alone; empty when there is no such record.
    DeviceData componentData(int i) const;
    bool isValid() const { return !m_records.isEmpty(); }

    quint16 typeId() const { return data().typeId(); }
    quint16 serial() const { return data().serial(); }
    quint8 subnetPrefixLength() const { return data().subnetPrefixLength(); }
    quint8 diagnosticState() const { return data().diagnosticState(); }
    quint8 startupPreset() const { return data().startupPreset(); }
    quint8 nComponentsClaimed() const { return data().nComponentsClaimed(); }
    quint8 firmwareVariant() const { return data().firmwareVariant(); }
    QelTypes::VendorId vendorId() const { return data().vendorId(); }
    quint32 features() const { return data().features(); }
    FirmwareVersionNumber firmwareVersion() const { return data().firmwareVersion(); }

    QHostAddress ip() const { return QHostAddress(data().ip()); }
    QHostAddress gateway() const { return QHostAddress(data().gateway()); }
    // An address that is not IPv4 is stored as 0.
    void setIp(const QHostAddress &address);
    void setGateway(const QHostAddress &address);

    bool hasFeature(int bit) const { return data().hasFeature(bit); }
    bool isGenericFlagSet(int bit) const { return data().isGenericFlagSet(bit); }
    bool isDiagnosticFlagSet(int bit) const { return data().isDiagnosticFlagSet(bit); }
    void setFeature(int bit, bool on) { data().setFeature(bit, on); }
    void setGenericFlag(int bit, bool on) { data().setGenericFlag(bit, on); }

    void setSerial(quint16 serial) { data().setSerial(serial); }
    void setSubnetPrefixLength(quint8 length) { data().setSubnetPrefixLength(length); }
    void setStartupPreset(quint8 preset) { data().setStartupPreset(preset); }
    void setVendorId(QelTypes::VendorId id) { data().setVendorId(id); }

    QString name() const { return data().name(); }
    // Throws IllegalDeviceName and changes nothing unless the name has 1 to 31 characters.
    void setName(const QString &name);
    // Invalid for 32 or more characters, Intermediate for an empty name, Acceptable otherwise.
    static QValidator::State validateName(const QString &name);
    // Whether the device can store every character: it keeps names as Latin-1, other characters become '?'.
    static bool isLatin1Name(const QString &name);
    // A name the device takes and keeps as it is: of acceptable length and all Latin-1.
    static bool isStorableName(const QString &name)
    {
        return validateName(name) == QValidator::Acceptable && isLatin1Name(name);
    }

    bool isFirmwareConsistent() const;
    QelTypes::DeviceDataConsistencyState consistencyState() const;
    // Names and start-up presets agree and no generic flag differs between the components.
    bool isConsistent() const;

private:
    QList<tDeviceData> m_records;
};
