#pragma once

#include <QDir>
#include <QString>

#include <iosfwd>
#include <memory>

class QuaZip;

// The per-angle spectra of one directivity measurement: the entries "V%1H%2.spk" of a folder of a definition
// archive. The measurement classes call it for every angle pair of their grid. The archive is opened once, at
// construction; copies share it, and it closes with the last copy. Not for use from two threads at once.
class ZipSpkGetter
{
public:
    ZipSpkGetter(const QDir &folder, const QString &archivePath);

    // The entry's bytes as a stream; a stream over no bytes when the entry is missing or unreadable, so that the
    // spectrum reader fails on it.
    std::unique_ptr<std::istream> operator()(int vDeg, int hDeg) const;

    // "V010H090.spk" for 10 and 90 degrees: at least three digits each.
    static QString entryName(int vDeg, int hDeg);

private:
    QDir m_folder;
    std::shared_ptr<QuaZip> m_zip;
};
