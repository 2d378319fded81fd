/*
 * Holds the image bytes and hands out header wrappers that point into them, for reading existing
 * images and for filling new ones.
 */
#include "genericbinaryfile.h"

#include "preset/qelexception.h"

#include <QString>

#include <limits>

namespace {

// QByteArray keeps a header of its own within the int range.
constexpr quint32 MaxImageSize = quint32(std::numeric_limits<int>::max()) - 64;

} // namespace

GenericBinaryFile::GenericBinaryFile(const QByteArray &image)
    : m_image(image)
{
}

GenericBinaryFile::~GenericBinaryFile() = default;

FileBlock GenericBinaryFile::fileBlock()
{
    return FileBlock(m_image);
}

const FileBlock GenericBinaryFile::fileBlock() const
{
    return FileBlock(m_image);
}

QByteArray GenericBinaryFile::data() const
{
    // This constructor makes a deep copy; returning m_image itself would share storage and cause a
    // later detach.
    return QByteArray(m_image.constData(), m_image.size());
}

QByteArray GenericBinaryFile::zeroFilledImage(quint32 size)
{
    // Must precede the cast to int, where 0x80000000 would turn negative.
    if (size > MaxImageSize)
        throw TreeImportFailure(QStringLiteral("Image size out of range: %1").arg(size));
    return QByteArray(int(size), '\0');
}
