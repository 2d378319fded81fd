/*
 * Reads and writes name fields without leaving their 24 bytes, whatever they hold.
 */
#include "namefield.h"

#include "preset/qelexception.h"

#include <QByteArray>

#include <cstring>

namespace Ryn {

namespace NameField {

QString read(const char *field)
{
    const void *end = std::memchr(field, 0, Size);
    if (!end)
        throw TreeImportFailure(QStringLiteral("Name misses 0 termination"));
    return QString::fromLatin1(field, int(static_cast<const char *>(end) - field));
}

void write(char *field, const QString &name)
{
    const QByteArray text = name.toLatin1().left(Size - 1);
    // Clearing the whole field first removes the tail of a longer old name and supplies the
    // closing NUL.
    std::memset(field, 0, Size);
    std::memcpy(field, text.constData(), size_t(text.size()));
}

} // namespace NameField

} // namespace Ryn
