/*
 * Turns image addresses into host pointers and checks memory ranges, both by comparing offsets
 * from the image's first byte.
 */
#include "pointercorrection.h"

#include "preset/qelexception.h"

#include <QString>

PointerCorrection::PointerCorrection(char *begin, qint64 size, quint32 baseAddress)
    : m_begin(begin)
    , m_size(begin ? qMax<qint64>(size, 0) : 0)
    , m_baseAddress(baseAddress)
{
}

char *PointerCorrection::resolve(quint32 address, int index, int elementSize) const
{
    Q_ASSERT(elementSize > 0);
    // 64-bit arithmetic: neither the address difference nor index x size can wrap.
    const qint64 offset = qint64(address) - qint64(m_baseAddress) + qint64(index) * qint64(elementSize);
    // In a 100-byte image, the last offset for a 12-byte element is 88; an empty image makes the
    // limit negative, so nothing resolves.
    if (elementSize <= 0 || offset < 0 || offset > m_size - elementSize)
        throw TreeImportFailure(QStringLiteral("Pointer out of bounds"));
    return m_begin + offset;
}

bool PointerCorrection::contains(const void *p, qint64 length) const
{
    if (!m_begin || !p || length < 0)
        return false;
    const quintptr place = quintptr(p);
    const quintptr first = quintptr(m_begin);
    // A length above m_size makes the right side negative and fails.
    return place >= first && qint64(place - first) <= m_size - length;
}

qint64 PointerCorrection::offsetOf(const void *p) const
{
    return qint64(quintptr(p) - quintptr(m_begin));
}
