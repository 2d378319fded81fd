#include "namefield.h"

#include "preset/qelexception.h"

#include <QByteArray>

#include <cstring>

namespace Sorrelby {

void NameField::write(char *field, const QString &name)
{
    // The last byte stays zero: a field without a terminator is refused on reading, and the image with it.
    const QByteArray latin1 = name.left(Size - 1).toLatin1();
    std::memset(field, 0, Size);
    std::memcpy(field, latin1.constData(), size_t(latin1.size()));
}

QString NameField::read(const char *field)
{
    const void *terminator = std::memchr(field, 0, Size);
    if (!terminator)
        throw TreeImportFailure(QStringLiteral("Name misses 0 termination"));
    return QString::fromLatin1(field, int(static_cast<const char *>(terminator) - field));
}

} // namespace Sorrelby
