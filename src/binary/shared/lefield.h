#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <type_traits>

// One little-endian field of a device record. Its alignment is 1, so records built from such fields need no packing
// and may lie at any offset of an image; every read and write converts between the image's byte order and the
// host's.
template<typename T> class LeField
{
    static_assert(std::is_arithmetic_v<T>, "LeField holds numbers only");

public:
    operator T() const { return qFromLittleEndian<T>(m_bytes); }
    LeField &operator=(T value)
    {
        qToLittleEndian<T>(value, m_bytes);
        return *this;
    }
    LeField &operator|=(T bits) { return *this = T(T(*this) | bits); }
    LeField &operator&=(T bits) { return *this = T(T(*this) & bits); }

private:
    uchar m_bytes[sizeof(T)];
};

using LeUInt16 = LeField<quint16>;
using LeUInt32 = LeField<quint32>;
using LeInt16 = LeField<qint16>;
using LeFloat32 = LeField<float>;

static_assert(sizeof(LeUInt32) == 4 && alignof(LeUInt32) == 1, "fields must be byte-aligned");
static_assert(std::is_trivially_copyable_v<LeUInt32>, "records are copied byte for byte");
