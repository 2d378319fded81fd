#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QuaZip;

// Reading one entry of a speaker definition archive whole. Entries are found by their exact, case-sensitive name.
// A deflated entry can inflate to far more than the archive's size, so what an entry may hold is capped: one that
// declares more, or that turns out to hold more while it is read, counts as damaged.
namespace ArchiveEntry {

constexpr qint64 MaxSize = 128 * 1024 * 1024;

// From an archive already open for unzipping; leaves no entry open. Nothing when the entry is missing, cannot be
// opened, is larger than maxSize or fails the archive's own checks (length, CRC).
std::optional<QByteArray> read(QuaZip &zip, const QString &name, qint64 maxSize = MaxSize);
// Opens the archive at archivePath for this one entry.
std::optional<QByteArray> read(const QString &archivePath, const QString &name, qint64 maxSize = MaxSize);

// Whether the bytes from offset on, read as little-endian 32-bit floats (the spectra and tables of measurements),
// are all numbers. A value that is not would make every level computed from it not a number.
bool holdsOnlyFiniteFloats(const QByteArray &bytes, qint64 offset = 0);

} // namespace ArchiveEntry
