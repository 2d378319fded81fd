#pragma once

#include "algo/samplingmetadata.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <complex>
#include <functional>
#include <optional>

// Writes speaker definition archives for tests: the definition document as the encrypted "speaker_library" entry,
// SPK entries written in memory, per-angle spectra of directivity balloons, .dat tables, cabinet drawings, and
// entries whose headers lie about their size. Entries are kept in the order they were added; adding a name again
// replaces the entry. The static helpers build the JSON members that describe what was written.
class WoxArchiveWriter
{
public:
    // The value of bin k of the spectrum measured at the vertical angle vDeg (as the measurement classes ask for
    // it: 0 ... 359) and the horizontal angle hDeg.
    using AngleSpectrum = std::function<std::complex<float>(int vDeg, int hDeg, int bin)>;
    // A value of a .dat table: its row (vertical angle index), column (horizontal angle index) and frequency point.
    using DatValue = std::function<float(int row, int column, int point)>;

    // The document as the entry "speaker_library", encrypted with the common file key.
    void setDocument(const QJsonObject &document);
    // Deflated.
    void addEntry(const QString &name, const QByteArray &content);
    // The content deflated, under headers that declare declaredSize uncompressed bytes (and the content's CRC).
    void addEntryDeclaringSize(const QString &name, const QByteArray &content, quint32 declaredSize);
    void removeEntry(const QString &name);
    bool hasEntry(const QString &name) const;

    void addSpk(const QString &name, const QVector<QelAlgo::ComplexFloatVector> &channels,
                const QelAlgo::SamplingMetaData &meta = smallGrid());
    // A drawing that SystemComponentGeometry accepts.
    void addCabinet(const QString &name = QStringLiteral("cab.json"));
    // One SPK entry "V%1H%2.spk" in the folder per angle pair: vertical angles vMin ... vMax by vStep (named as the
    // measurement classes ask for them: a negative angle plus 360, 360 as 0), horizontal angles 0 ... 180 by hStep.
    void addPerAngleSpectra(const QString &folder, int vMin, int vMax, int vStep, int hStep,
                            const AngleSpectrum &spectrum = levelSpectrum(),
                            const QelAlgo::SamplingMetaData &meta = smallGrid());
    // The coarse balloon most tests need: a quarter, vertical 0 ... 90 and horizontal 0 ... 180 by 45 degrees.
    void addQuarterBalloon45(const QString &folder, const AngleSpectrum &spectrum = levelSpectrum());
    // A .dat table of nRows vertical rows, nColumns horizontal angles and nPoints frequency points.
    void addDat(const QString &name, int nRows, int nColumns, int nPoints, const DatValue &magnitude = datLevel(),
                const DatValue &phase = datZero());

    // Replaces the file at path; false when the archive could not be written completely.
    bool write(const QString &path) const;

    // 48 kHz and 17 bins: small entries, still a usable grid.
    static QelAlgo::SamplingMetaData smallGrid();
    static QByteArray spkBytes(const QVector<QelAlgo::ComplexFloatVector> &channels,
                               const QelAlgo::SamplingMetaData &meta = smallGrid());
    static QelAlgo::ComplexFloatVector constantChannel(std::complex<float> value,
                                                       const QelAlgo::SamplingMetaData &meta = smallGrid());
    static QByteArray datBytes(int nRows, int nColumns, int nPoints, const DatValue &magnitude, const DatValue &phase);
    // Magnitude 1 + vDeg / 1000 + hDeg / 100000 at every bin, phase 0: each entry tells which angles it was read for.
    static AngleSpectrum levelSpectrum();
    // Magnitude 1 + row / 10 + column / 1000, phase 0.
    static DatValue datLevel();
    static DatValue datZero();

    // Members of definitions that match what the writer wrote.
    static QJsonObject definition(const QString &woxId, const QJsonArray &components = {},
                                  const QJsonArray &filters = {}, const QJsonArray &measurements = {},
                                  const QJsonArray &frames = {}, const QJsonArray &systems = {});
    // A per-angle measurement ("quarter", "right-half", "full"; "axial" reads angle_v_deg = vStep).
    static QJsonObject perAngleMeasurement(const QString &id, const QString &folder, const QString &symmetry,
                                           int vStep = 45, int hStep = 45, double voltage = 1.0);
    // A .dat measurement with the counts its symmetry expects, 4 frequency points from index 0 at 3 per octave.
    static QJsonObject datMeasurement(const QString &id, const QString &datFile, const QString &symmetry, int vStep,
                                      int hStep, double voltage = 1.0);
    // The rows and columns a .dat table of that measurement holds.
    static int datRows(const QString &symmetry, int vStep);
    static int datColumns(int hStep);
    static constexpr int DatPoints = 4;
    // A speaker component with the geometry members, drawn by "cab.json", of the given elements (one element makes
    // a "single_radiator").
    static QJsonObject component(const QString &id, const QJsonArray &elements, const QStringList &filterSettings,
                                 bool isSub = false);
    static QJsonObject pistonElement(const QString &spkEntry, const QStringList &filters, double radius = 0.1);
    static QJsonObject measuredElement(const QString &measurementId, const QStringList &filters);
    static QJsonObject frame(const QString &id, int category = 0);

private:
    struct Entry
    {
        QString name;
        QByteArray content;
        std::optional<quint32> declaredSize;
    };

    void put(Entry entry);

    QVector<Entry> m_entries;
};
