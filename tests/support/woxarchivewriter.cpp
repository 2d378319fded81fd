/*
 * Collects archive entries in memory, builds their bytes and the JSON that refers to them, and
 * writes them all to a zip file in one go. Everything added ends in put(), which keeps the names
 * unique; the disk is not touched before write(), which leaves the entries as they are and can be
 * called again for another path. The static builders share no state: ids, entry names, angle steps
 * and counts must agree between the JSON and the entries, and that is up to the caller.
 */
#include "support/woxarchivewriter.h"

#include "algo/spkwriter.h"
#include "preset/aescrypt.h"
#include "system/library/zipspkgetter.h"

#include <QDir>
#include <QJsonDocument>
#include <QtEndian>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

#include <sstream>

using QelAlgo::ComplexFloatVector;
using QelAlgo::SamplingMetaData;

namespace {

// The bare deflate stream of the content: qCompress's zlib stream without its length prefix, header and checksum.
QByteArray rawDeflate(const QByteArray &content)
{
    const QByteArray zlibStream = qCompress(content);
    // 4 bytes of length and 2 of zlib header go at the front, 4 of checksum at the end: 100 bytes
    // from qCompress leave the 90 from offset 6.
    return zlibStream.mid(4 + 2, zlibStream.size() - 4 - 2 - 4);
}

} // namespace

void WoxArchiveWriter::put(Entry entry)
{
    // An entry added again moves to the end of the archive instead of keeping its old place.
    removeEntry(entry.name);
    m_entries.append(std::move(entry));
}

void WoxArchiveWriter::setDocument(const QJsonObject &document)
{
    addEntry(QStringLiteral("speaker_library"),
             AesCrypt::encrypt(QJsonDocument(document).toJson(QJsonDocument::Compact), AesCrypt::commonFileKey()));
}

void WoxArchiveWriter::addEntry(const QString &name, const QByteArray &content)
{
    put({name, content, std::nullopt});
}

void WoxArchiveWriter::addEntryDeclaringSize(const QString &name, const QByteArray &content, quint32 declaredSize)
{
    // The set size is what makes write() take the raw path for this entry, even when it equals the
    // true size.
    put({name, content, declaredSize});
}

void WoxArchiveWriter::removeEntry(const QString &name)
{
    // Names are compared exactly, with case; an unknown name changes nothing.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.name == name; }),
                    m_entries.end());
}

bool WoxArchiveWriter::hasEntry(const QString &name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.name == name; });
}

void WoxArchiveWriter::addSpk(const QString &name, const QVector<ComplexFloatVector> &channels,
                              const SamplingMetaData &meta)
{
    addEntry(name, spkBytes(channels, meta));
}

void WoxArchiveWriter::addCabinet(const QString &name)
{
    // Two edges through three points; the corner they share, (0, 0, -0.5), is also the next_pivot
    // of component().
    addEntry(name, R"({"format_version": 1, "edges": [[[0,0,0],[0,0,-0.5]], [[0,0,-0.5],[0.4,0,-0.5]]]})");
}

// Both steps must be positive, or the loops do not end. Each pair of angles becomes a one-channel
// entry with as many bins as meta has samples.
void WoxArchiveWriter::addPerAngleSpectra(const QString &folder, int vMin, int vMax, int vStep, int hStep,
                                          const AngleSpectrum &spectrum, const SamplingMetaData &meta)
{
    const int nBins = int(meta.nSamples());
    for (int v = vMin; v <= vMax; v += vStep) {
        // -45 becomes 315 and 360 becomes 0. A range of 0 ... 360 therefore makes the entries of
        // angle 0 twice, and put() keeps the later ones. The spectrum is asked for the wrapped
        // angle too, so that value and name agree.
        const int named = v < 0 ? v + 360 : (v >= 360 ? v - 360 : v);
        for (int h = 0; h <= 180; h += hStep) {
            ComplexFloatVector channel(nBins);
            for (int k = 0; k < nBins; ++k)
                channel[k] = spectrum(named, h, k);
            addSpk(QDir(folder).filePath(ZipSpkGetter::entryName(named, h)), {channel}, meta);
        }
    }
}

void WoxArchiveWriter::addQuarterBalloon45(const QString &folder, const AngleSpectrum &spectrum)
{
    // Vertical 0, 45, 90 times horizontal 0, 45, 90, 135, 180: 15 entries.
    addPerAngleSpectra(folder, 0, 90, 45, 45, spectrum);
}

void WoxArchiveWriter::addDat(const QString &name, int nRows, int nColumns, int nPoints, const DatValue &magnitude,
                              const DatValue &phase)
{
    addEntry(name, datBytes(nRows, nColumns, nPoints, magnitude, phase));
}

bool WoxArchiveWriter::write(const QString &path) const
{
    QFile::remove(path);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    // After the first failure `ok` short-circuits the opens and writes that follow, while the loop
    // still runs through and the archive is still closed.
    bool ok = true;
    for (const Entry &entry : m_entries) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(entry.name);
        if (entry.declaredSize) {
            info.uncompressedSize = *entry.declaredSize;
            // In raw mode QuaZip neither compresses nor computes a checksum: it stores the bytes
            // as given and takes the size and CRC from here. The CRC is that of the uncompressed
            // content, so only the size in the headers can be untrue.
            const auto crc = quint32(
                crc32(0, reinterpret_cast<const Bytef *>(entry.content.constData()), uInt(entry.content.size())));
            ok = ok && file.open(QIODevice::WriteOnly, info, nullptr, crc, Z_DEFLATED, Z_DEFAULT_COMPRESSION, true);
            const QByteArray raw = rawDeflate(entry.content);
            ok = ok && file.write(raw) == raw.size();
        } else {
            ok = ok && file.open(QIODevice::WriteOnly, info);
            ok = ok && file.write(entry.content) == entry.content.size();
        }
        file.close();
        // Closing finishes the entry in the archive and can fail itself, so the error is read
        // after it.
        ok = ok && file.getZipError() == ZIP_OK;
    }
    // The central directory is written on closing; the result is known only afterwards.
    zip.close();
    return ok && zip.getZipError() == ZIP_OK;
}

SamplingMetaData WoxArchiveWriter::smallGrid()
{
    return SamplingMetaData(48000.0, 17);
}

QByteArray WoxArchiveWriter::spkBytes(const QVector<ComplexFloatVector> &channels, const SamplingMetaData &meta)
{
    // The stream is shared with the writer, so that its bytes can still be read once the writer is
    // gone.
    auto stream = std::make_shared<std::ostringstream>();
    {
        // The channel count is passed as one byte, so at most 255 channels fit. The block ends the
        // writer before the bytes are taken, so they include whatever it writes on its
        // destruction.
        SpkWriter writer(stream, meta, std::uint8_t(channels.size()));
        for (const ComplexFloatVector &channel : channels)
            writer.write(channel);
    }
    const std::string bytes = stream->str();
    return QByteArray(bytes.data(), int(bytes.size()));
}

ComplexFloatVector WoxArchiveWriter::constantChannel(std::complex<float> value, const SamplingMetaData &meta)
{
    return ComplexFloatVector(int(meta.nSamples()), value);
}

// The whole magnitude table comes first, then the whole phase table, each by row, column and point
// with the point running fastest. With 3 rows, 5 columns and 4 points a table takes 240 bytes: the
// magnitude at (1, 2, 3) is value (1 * 5 + 2) * 4 + 3 = 31, at byte 124, and its phase is at byte
// 364.
QByteArray WoxArchiveWriter::datBytes(int nRows, int nColumns, int nPoints, const DatValue &magnitude,
                                      const DatValue &phase)
{
    QByteArray bytes;
    bytes.reserve(2 * nRows * nColumns * nPoints * 4);
    for (const DatValue *table : {&magnitude, &phase}) {
        for (int r = 0; r < nRows; ++r)
            for (int c = 0; c < nColumns; ++c)
                for (int p = 0; p < nPoints; ++p) {
                    char le[4];
                    // Fixes the byte order of the file whatever the machine that runs the test.
                    qToLittleEndian((*table)(r, c, p), le);
                    bytes.append(le, 4);
                }
    }
    return bytes;
}

WoxArchiveWriter::AngleSpectrum WoxArchiveWriter::levelSpectrum()
{
    // Vertical 45 and horizontal 90 give 1.0459. The vertical angle arrives wrapped, so -45 counts
    // as 315 and gives 1.315.
    return [](int v, int h, int) { return std::complex<float>(1.0f + float(v) / 1000 + float(h) / 100000, 0.0f); };
}

WoxArchiveWriter::DatValue WoxArchiveWriter::datLevel()
{
    // Row 2 and column 4 give 1.204 at every frequency point.
    return [](int row, int column, int) { return 1.0f + float(row) / 10 + float(column) / 1000; };
}

WoxArchiveWriter::DatValue WoxArchiveWriter::datZero()
{
    return [](int, int, int) { return 0.0f; };
}

// The id serves as the name as well. Version and vendor are fixed here; a test that needs others
// inserts them over these in the returned object, as SpeakerDefinitionFixture does.
QJsonObject WoxArchiveWriter::definition(const QString &woxId, const QJsonArray &components, const QJsonArray &filters,
                                         const QJsonArray &measurements, const QJsonArray &frames,
                                         const QJsonArray &systems)
{
    return QJsonObject {{"wox_id", woxId},
                        {"name", woxId},
                        {"version", 1},
                        {"format_version", 0},
                        {"vendor_id", -1},
                        {"speaker_components", components},
                        {"speaker_systems", systems},
                        {"filters", filters},
                        {"frames", frames},
                        {"measurements", measurements}};
}

// The defaults with the symmetry "quarter" describe what addQuarterBalloon45() writes to the same
// folder. Other steps need entries written by addPerAngleSpectra() with the same ones.
QJsonObject WoxArchiveWriter::perAngleMeasurement(const QString &id, const QString &folder, const QString &symmetry,
                                                  int vStep, int hStep, double voltage)
{
    QJsonObject m {{"measurement_id", id},
                   {"symmetry", symmetry},
                   {"spk_dir", folder},
                   {"angle_step_h_deg", hStep},
                   {"measurement_voltage", voltage}};
    if (symmetry == QLatin1String("axial"))
        m.insert("angle_v_deg", vStep);
    else
        m.insert("angle_step_v_deg", vStep);
    return m;
}

// The counts come from datRows(), datColumns() and DatPoints; the table given to addDat() must be
// made with the same three. "quarter" at 45 by 45 degrees means 3 rows, 5 columns and 4 points.
QJsonObject WoxArchiveWriter::datMeasurement(const QString &id, const QString &datFile, const QString &symmetry,
                                             int vStep, int hStep, double voltage)
{
    return QJsonObject {{"measurement_id", id},
                        {"symmetry", symmetry},
                        {"dat_file", datFile},
                        {"angle_step_v_deg", vStep},
                        {"angle_step_h_deg", hStep},
                        {"n_v_angles", datRows(symmetry, vStep)},
                        {"n_h_angles", datColumns(hStep)},
                        {"n_freqs", DatPoints},
                        {"freq_index_start", 0},
                        {"freqs_per_oct", 3},
                        {"delay_offset", 0.0},
                        {"measurement_voltage", voltage}};
}

// A full circle leaves out 360, which would repeat 0: a step of 45 gives 8 rows, 0 ... 315. The
// other ranges include both ends: 5 rows for "right-half", and 3 for any other symmetry, which
// counts as 0 ... 90. The step must not be 0.
int WoxArchiveWriter::datRows(const QString &symmetry, int vStep)
{
    if (symmetry == QLatin1String("full"))
        return 360 / vStep;
    return (symmetry == QLatin1String("right-half") ? 180 : 90) / vStep + 1;
}

int WoxArchiveWriter::datColumns(int hStep)
{
    return 180 / hStep + 1;
}

// The cabinet is the default name of addCabinet(), so the archive needs that entry as well. The
// reference point lies halfway between the origin and the next pivot.
QJsonObject WoxArchiveWriter::component(const QString &id, const QJsonArray &elements,
                                        const QStringList &filterSettings, bool isSub)
{
    QJsonObject c {{"component_id", id},
                   {"name", id},
                   {"weight", 20.0},
                   {"cabinet", "cab.json"},
                   {"next_pivot", QJsonArray {0.0, 0.0, -0.5}},
                   {"reference_point", QJsonArray {0.0, 0.0, -0.25}},
                   {"filter_settings", QJsonArray::fromStringList(filterSettings)},
                   {"is_sub", isSub}};
    // One element is stored as an object under "element", any other number, none included, as an
    // array under "elements".
    if (elements.size() == 1) {
        c.insert("type", "single_radiator");
        c.insert("element", elements.first());
    } else {
        c.insert("type", "composite_radiator");
        c.insert("elements", elements);
    }
    return c;
}

// spkEntry is the name of an entry in the archive, such as one made by addSpk(); the filters are
// given by their ids.
QJsonObject WoxArchiveWriter::pistonElement(const QString &spkEntry, const QStringList &filters, double radius)
{
    return QJsonObject {{"type", "piston"}, {"freq_resp_spk", spkEntry},
                        {"radius", radius}, {"max_power_aes", 500.0},
                        {"impedance", 8.0}, {"filter", QJsonArray::fromStringList(filters)}};
}

// Refers to a member of "measurements" by its id and not to an archive entry, so it looks the same
// for spectra and .dat tables.
QJsonObject WoxArchiveWriter::measuredElement(const QString &measurementId, const QStringList &filters)
{
    return QJsonObject {{"type", "measured"},
                        {"measurement", measurementId},
                        {"max_power_aes", 500.0},
                        {"impedance", 8.0},
                        {"filter", QJsonArray::fromStringList(filters)}};
}

// Lists no connections: a test that hangs a component from the frame inserts them, as
// SpeakerDefinitionFixture::frame() does.
QJsonObject WoxArchiveWriter::frame(const QString &id, int category)
{
    return QJsonObject {{"component_id", id},
                        {"name", id},
                        {"weight", 10.0},
                        {"cabinet", "cab.json"},
                        {"next_pivot", QJsonArray {0.0, 0.0, 0.0}},
                        {"frame_category", category},
                        // One pin: a braced QJsonArray holding only a QJsonArray is a copy of it under clang.
                        {"pin_points", QJsonArray {QJsonValue(QJsonArray {0.0, 0.0, 0.1})}}};
}
