#include "zipspkgetter.h"

#include "algo/spkreader.h"
#include "system/library/archiveentry.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include <QtDebug>

#include <quazip.h>

#include <istream>

ZipSpkGetter::ZipSpkGetter(const QDir &folder, const QString &archivePath)
    : m_folder(folder)
    , m_zip(std::make_shared<QuaZip>(archivePath))
{
    // An archive that does not open has no entries; every angle then reads as missing.
    m_zip->open(QuaZip::mdUnzip);
}

QString ZipSpkGetter::entryName(int vDeg, int hDeg)
{
    return QStringLiteral("V%1H%2.spk").arg(vDeg, 3, 10, QLatin1Char('0')).arg(hDeg, 3, 10, QLatin1Char('0'));
}

std::unique_ptr<std::istream> ZipSpkGetter::operator()(int vDeg, int hDeg) const
{
    // QDir::filePath joins with one separator and keeps the folder relative, as entry names are.
    const QString name = m_folder.filePath(entryName(vDeg, hDeg));
    std::optional<QByteArray> bytes;
    if (m_zip->isOpen())
        bytes = ArchiveEntry::read(*m_zip, name);
    if (!bytes) {
        qDebug() << "spk @ angles" << vDeg << hDeg << "is missing";
        return istreamFromByteArray(QByteArray());
    }
    if (!ArchiveEntry::holdsOnlyFiniteFloats(*bytes, SpkReader::HeaderSize)) {
        qWarning() << "spk @ angles" << vDeg << hDeg << "holds values that are not numbers";
        return istreamFromByteArray(QByteArray());
    }
    return istreamFromByteArray(*bytes);
}
