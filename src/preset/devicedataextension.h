#pragma once

#include <QByteArray>
#include <QPair>
#include <QVector>

// The extension bytes that follow a device's identity records in a device-data message: blocks of a one-byte
// id and a one-byte length that counts both header bytes. The parts that send and read the blocks interpret
// them; this only carries them.
class DeviceDataExtension
{
public:
    DeviceDataExtension() = default;
    explicit DeviceDataExtension(const QByteArray &bytes);

    const QByteArray &bytes() const { return m_bytes; }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Offset and length of each whole block of the bytes, in order, up to the first block whose length is shorter
    // than its header or runs past the end.
    static QVector<QPair<int, int>> blocks(const QByteArray &bytes);

    friend bool operator==(const DeviceDataExtension &a, const DeviceDataExtension &b)
    {
        return a.m_bytes == b.m_bytes;
    }
    friend bool operator!=(const DeviceDataExtension &a, const DeviceDataExtension &b) { return !(a == b); }

private:
    QByteArray m_bytes;
};
