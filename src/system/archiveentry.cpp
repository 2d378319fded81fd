#include "archiveentry.h"

#include <QtDebug>

#include <algorithm>
#include <climits>

#include <quazip.h>
#include <quazipfile.h>

namespace ArchiveEntry {

namespace {

constexpr qint64 ChunkSize = 1024 * 1024;
static_assert(MaxSize < INT_MAX, "entries are read into one byte array");

} // namespace

std::optional<QByteArray> read(QuaZip &zip, const QString &name, qint64 maxSize)
{
    if (!zip.setCurrentFile(name, QuaZip::csSensitive))
        return std::nullopt;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 declared = file.usize();
    maxSize = std::min(maxSize, MaxSize);
    if (declared < 0 || declared > maxSize) {
        qWarning() << "Archive entry" << name << "of" << zip.getZipName() << "declares" << declared
                   << "bytes, more than the" << maxSize << "bytes an entry may hold";
        return std::nullopt;
    }
    // The declared size only sizes the buffer; the reading itself is held to the cap in chunks, whatever the
    // compressed data inflate to.
    QByteArray content;
    content.reserve(int(declared));
    QByteArray chunk(int(std::min(ChunkSize, maxSize + 1)), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (content.size() + n > maxSize) {
            qWarning() << "Archive entry" << name << "of" << zip.getZipName() << "holds more than" << maxSize
                       << "bytes";
            return std::nullopt;
        }
        content.append(chunk.constData(), int(n));
    }
    // Closing checks the length and the CRC of what was read against the entry's headers.
    file.close();
    if (file.getZipError() != UNZ_OK || content.size() != declared)
        return std::nullopt;
    return content;
}

std::optional<QByteArray> read(const QString &archivePath, const QString &name, qint64 maxSize)
{
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip))
        return std::nullopt;
    return read(zip, name, maxSize);
}

} // namespace ArchiveEntry
