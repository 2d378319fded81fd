#pragma once

#include "binary/shared/pointercorrection.h"
#include "preset/qelexception.h"

#include <QString>
#include <QtGlobal>

// Base of every block class: refers to one record of type T inside an image and keeps the image's
// PointerCorrection, which every wrapper derived from it inherits. A wrapper never owns the image; it stays valid
// while the file object that owns the bytes lives. Making a wrapper over a record that does not lie wholly inside
// the image fails with TreeImportFailure "Pointer out of bounds", so no accessor can reach past the image's end.
template<typename T> class StructWrapperBase
{
public:
    using Record = T;

    StructWrapperBase(T *raw, const PointerCorrection &correction)
        : m_raw(raw)
        , m_correction(correction)
    {
        if (!m_correction.contains(raw, qint64(sizeof(T))))
            throw TreeImportFailure(QStringLiteral("Pointer out of bounds"));
    }
    StructWrapperBase(const StructWrapperBase &) = default;
    StructWrapperBase &operator=(const StructWrapperBase &) = default;
    virtual ~StructWrapperBase() = default;

    T *raw() const { return m_raw; }
    const PointerCorrection &pointerCorrection() const { return m_correction; }

protected:
    // Element index of the array a pointer field designates (see PointerCorrection::resolve).
    template<typename E> E *resolve(quint32 address, int index = 0) const
    {
        return m_correction.resolve<E>(address, index);
    }
    char *resolve(quint32 address, int index, int elementSize) const
    {
        return m_correction.resolve(address, index, elementSize);
    }
    // The same, wrapped in the element's block class.
    template<typename Block> Block wrap(quint32 address, int index = 0) const
    {
        return Block(resolve<typename Block::Record>(address, index), m_correction);
    }

private:
    T *m_raw;
    PointerCorrection m_correction;
};
