/*
 * Reads a whole archive entry into memory without trusting its headers, and checks float data for
 * values that are not finite. The overload taking a path opens the archive and hands over to the
 * one taking an open archive, which does the checking. Failures come back as an empty optional,
 * never as partial content.
 */
#include "archiveentry.h"

#include "algo/binaryio.h"

#include <QtDebug>

#include <algorithm>
#include <climits>
#include <cmath>

#include <quazip.h>
#include <quazipfile.h>

namespace ArchiveEntry {

namespace {

constexpr qint64 ChunkSize = 1024 * 1024;
// Sizes are cast to int for QByteArray below; the cap keeps those casts from overflowing.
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
    // A caller can lower the cap but not raise it.
    maxSize = std::min(maxSize, MaxSize);
    if (declared < 0 || declared > maxSize) {
        qWarning() << "Archive entry" << name << "of" << zip.getZipName() << "declares" << declared
                   << "bytes, more than the" << maxSize << "bytes an entry may hold";
        return std::nullopt;
    }
    // Read in chunks into room for the declared size (itself held to the cap), never past it.
    QByteArray content;
    content.reserve(int(declared));
    qint64 got = 0;
    for (;;) {
        // The array grows only once it is full, so a short read just continues in the same chunk.
        // An entry of 2.5 MiB grows to 1, 2 and 2.5 MiB, then the one-byte probe must find the
        // end.
        if (got == content.size()) {
            if (got == declared) {
                // Nothing may follow the declared size.
                char extra;
                if (file.read(&extra, 1) != 0)
                    return std::nullopt;
                break;
            }
            content.resize(int(std::min(declared, got + ChunkSize)));
        }
        const qint64 n = file.read(content.data() + got, content.size() - got);
        if (n < 0)
            return std::nullopt;
        // An early end is not accepted here: got stays below declared and the check after closing
        // refuses it.
        if (n == 0)
            break;
        got += n;
    }
    content.resize(int(got));
    // Closing checks the length and the CRC of what was read against the entry's headers.
    file.close();
    if (file.getZipError() != UNZ_OK || got != declared)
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

bool holdsOnlyFiniteFloats(const QByteArray &bytes, qint64 offset)
{
    // Only whole groups of four bytes are tested: of 10 bytes from offset 0, the last two are left
    // out. Empty input passes.
    for (qint64 i = std::max<qint64>(offset, 0); i + 4 <= bytes.size(); i += 4) {
        if (!std::isfinite(QelAlgo::BinaryIo::decode<float>(bytes.constData() + i)))
            return false;
    }
    return true;
}

} // namespace ArchiveEntry
