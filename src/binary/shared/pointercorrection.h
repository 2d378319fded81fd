#pragma once

#include <QtGlobal>

// Where one image lies in memory and which address its first byte has, so that 32-bit pointers stored in the image
// can be turned into places inside it. Every wrapper of the image carries a copy. The corrected base of the image
// format (first byte minus base address) is kept as its two parts, so that no pointer outside the image is ever
// formed: resolution works on offsets and only hands out places that lie inside.
class PointerCorrection
{
public:
    // An empty image: nothing resolves.
    PointerCorrection() = default;
    PointerCorrection(char *begin, qint64 size, quint32 baseAddress);

    char *begin() const { return m_begin; }
    char *end() const { return m_begin + m_size; }
    qint64 size() const { return m_size; }
    quint32 baseAddress() const { return m_baseAddress; }

    // Element index of the array that starts at address, elementSize bytes each. Throws TreeImportFailure
    // "Pointer out of bounds" unless the whole element lies inside the image.
    char *resolve(quint32 address, int index, int elementSize) const;
    template<typename E> E *resolve(quint32 address, int index = 0) const
    {
        return reinterpret_cast<E *>(resolve(address, index, int(sizeof(E))));
    }

    // Whether the length bytes from p all lie inside the image.
    bool contains(const void *p, qint64 length) const;
    // The image offset of p, which must lie inside the image (or at its end).
    qint64 offsetOf(const void *p) const;

private:
    char *m_begin = nullptr;
    qint64 m_size = 0;
    quint32 m_baseAddress = 0;
};
