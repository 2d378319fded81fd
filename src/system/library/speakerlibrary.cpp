/*
 * Reads encrypted definition files from the library folder into tables of measurements, filters,
 * components, frames and systems, and answers lookups from them. checkedRescan() clears these
 * tables and passes each file to parseWoxFile(), which fills them in the order in which the parts
 * depend on each other. Spectra and measurements are remembered through weak pointers, so they
 * live only while somebody holds them or a file is being read. Full measurement builds run on the
 * thread pool, and recordBuild() enters their results in the main thread's event loop.
 */
#include "speakerlibrary.h"

#include "algo/biquadfilter.h"
#include "algo/bypassfilter.h"
#include "algo/iirfilter.h"
#include "algo/logfrequencyset.h"
#include "algo/measuredfilter.h"
#include "algo/radiatormeasurement2d.h"
#include "algo/radiatormeasurementballoon.h"
#include "algo/radiatormeasurementdat.h"
#include "algo/serialfilter.h"
#include "algo/spkreader.h"
#include "preset/aescrypt.h"
#include "preset/qelexception.h"
#include "system/library/archiveentry.h"
#include "system/library/futurewatch.h"
#include "system/library/jsonreaders.h"
#include "system/library/pendingresult.h"
#include "system/library/zipspkgetter.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

using namespace QelAlgo;
using MeasurementPtr = SpeakerLibrary::MeasurementPtr;

namespace {

// The folder below the root and the document entry inside each archive carry the same name but are
// independent of each other.
const QString LibraryFolderName = QStringLiteral("speaker_library");
const QString DocumentEntryName = QStringLiteral("speaker_library");

// Characteristic names of IIR filters; the position of a name is its IirFilter::FilterChar.
const QStringList &filterCharacteristics()
{
    // The order matters: buildFilter() casts an index into this list to the enum, so "bessel", at
    // index 1, is taken for the enum value 1.
    static const QStringList names {QStringLiteral("critical"), QStringLiteral("bessel"), QStringLiteral("butterworth"),
                                    QStringLiteral("linkwitz-riley")};
    return names;
}

// The IIR design has Bessel coefficients up to order 10 and squares Butterworth filters for Linkwitz-Riley; beyond
// that it has no answer, and a huge order would only allocate sections.
constexpr int MaxIirOrder = 24;

void checkIirOrder(int order, int characteristic)
{
    // The characteristic comes from a successful search of the same list, so the index is in
    // range.
    const QString &name = filterCharacteristics().at(characteristic);
    if (order > MaxIirOrder)
        throw ConfigurationError(QStringLiteral("order"),
                                 QStringLiteral("Order %1 is above the highest order %2.").arg(order).arg(MaxIirOrder));
    // The general limit lets orders up to 24 through; Bessel stops earlier. Order 12 is accepted
    // for Butterworth, but not for Bessel.
    if (characteristic == IirFilter::Bessel && order > IirFilter::MaxBesselOrder)
        throw ConfigurationError(QStringLiteral("order"),
                                 QStringLiteral("Order %1 is not available for %2 filters.").arg(order).arg(name));
    // Squaring a filter doubles its order: order 4 comes from a Butterworth filter of order 2,
    // while 5 has no half.
    if (characteristic == IirFilter::LinkwitzRiley && order > 0 && order % 2 != 0)
        throw ConfigurationError(
            QStringLiteral("order"),
            QStringLiteral("Order %1 is odd, %2 filters need an even order.").arg(order).arg(name));
}

// IIR and EQ sections are designed at the default sampling rate; at or above its half they are not stable.
void checkFrequency(double frequency)
{
    const double nyquist = SamplingMetaData::DefaultSampleRate / 2;
    // The condition is negated as a whole so that NaN, which fails both comparisons, is refused
    // too. The two limits themselves are also refused.
    if (!(frequency > 0.0 && frequency < nyquist))
        throw ConfigurationError(QStringLiteral("freq"),
                                 QStringLiteral("Expected a frequency above 0 and below %1 Hz.").arg(nyquist));
}

// A response that is not a number would make every level of the prediction that sums it not a number.
ConfigurationError infiniteResponse(const char *key)
{
    // Returned rather than thrown, so that the throw is visible where it is used.
    return ConfigurationError(QLatin1String(key), QStringLiteral("Too large for a finite response."));
}

// The amplifier gain before a filter is the inverse of the power the filter passes: a gain factor beyond floats makes
// that power overflow or vanish, and every level of the prediction not a number.
void checkGainFactor(double factor, const char *key)
{
    // min() is the smallest positive normal float, so 0 and negative factors are refused as well.
    // In decibels the range is roughly -758 to 770.
    if (!(factor >= std::numeric_limits<float>::min() && factor <= std::numeric_limits<float>::max()))
        throw ConfigurationError(QLatin1String(key), QStringLiteral("Expected a gain within the range of floats."));
}

// The prediction evaluates a filter at every bin of the default grid (the amplifier gain, the fields); a measured
// curve answers only up to its own last bin and throws beyond, which would fail every build of a project using it.
void checkReachesTopOfGrid(const MeasuredFilter &curve)
{
    // A default-constructed object describes the default grid.
    const SamplingMetaData grid;
    const SamplingMetaData &own = curve.curve.second;
    const double top = grid.omegaStep * double(grid.nSamples() - 1);
    // The curve's bin nearest to the top of the grid must exist. If the curve's bins are half as
    // wide as those of a grid of 100 bins, the top is bin 99 of the grid and bin 198 of the curve,
    // which therefore needs 199 values.
    if (!(std::round(top / own.omegaStep) < double(curve.curve.first.size())))
        throw ConfigurationError(QStringLiteral("spk"),
                                 QStringLiteral("Expected a curve up to %1 Hz, it ends at %2 Hz.")
                                     .arg(grid.sampleRate / 2)
                                     .arg(own.omegaStep * double(own.nSamples() - 1) / (2 * M_PI)));
}

// The measurement classes step through their angles by these; 0 or a negative step would never end.
int angleStep(const QJsonObject &entry, const QString &key, int maxDeg)
{
    // A step that is not whole, such as 2.5, is read as 0 and refused by the lower limit.
    const int step = jsonInt(entry, key);
    if (step < 1 || step > maxDeg)
        throw ConfigurationError(key, QStringLiteral("Expected a whole number of degrees from 1 to %1.").arg(maxDeg));
    return step;
}

QFuture<MeasurementPtr> finishedFuture(const MeasurementPtr &measurement)
{
    // Lets callers treat a value already at hand like a running build; the future has finished
    // when it is returned.
    PendingResult<MeasurementPtr> result;
    result.complete(measurement);
    return result.future();
}

// The common part of the kinds read from per-angle spectra: in a test build the description is all there is to
// check; otherwise the class is constructed on the thread pool with a getter of the archive's folder.
template<typename Construct>
QFuture<MeasurementPtr> startPerAngleBuild(const QString &path, const QString &folder, bool testBuild,
                                           Construct construct)
{
    // Null tells the callers that nothing was loaded; recordBuild() does not store it.
    if (testBuild)
        return finishedFuture(nullptr);
    // The captures are copies, because the task may run after the caller has returned. The getter
    // is made inside the task too, on the thread that reads with it.
    return QtConcurrent::run(QThreadPool::globalInstance(), [path, folder, construct]() -> MeasurementPtr {
        return construct(ZipSpkGetter(QDir(folder), path));
    });
}

// The balloons read from per-angle spectra.
template<typename Measurement>
QFuture<MeasurementPtr> buildMeasurement(const QJsonObject &entry, const QString &path, bool testBuild)
{
    // The members are read before the test build is told apart, so a test build finds their faults
    // without opening the spectra.
    const int hStep = angleStep(entry, QStringLiteral("angle_step_h_deg"), 180);
    const int vStep = angleStep(entry, QStringLiteral("angle_step_v_deg"), 90);
    const double voltage = jsonPositiveNumber(entry, QStringLiteral("measurement_voltage"));
    const QString folder = jsonString(entry, QStringLiteral("spk_dir"));
    if (!testBuild)
        qDebug() << "building 3D measurement" << path << "::" << folder;
    return startPerAngleBuild(path, folder, testBuild, [vStep, hStep, voltage](const ZipSpkGetter &getter) {
        // The constructor takes the vertical step first, the reverse of the order in which the
        // steps are read above.
        return MeasurementPtr(std::make_shared<const Measurement>(getter, vStep, hStep, voltage));
    });
}

// The one plane of a 2D measurement stands at its own vertical angle.
template<>
QFuture<MeasurementPtr> buildMeasurement<RadiatorMeasurement2D>(const QJsonObject &entry, const QString &path,
                                                                bool testBuild)
{
    const int hStep = angleStep(entry, QStringLiteral("angle_step_h_deg"), 180);
    // An angle and not a step, so 0 and negative values are accepted.
    const int vDeg = jsonInt(entry, QStringLiteral("angle_v_deg"));
    const double voltage = jsonPositiveNumber(entry, QStringLiteral("measurement_voltage"));
    const QString folder = jsonString(entry, QStringLiteral("spk_dir"));
    // Reading the members above was the whole test.
    if (testBuild)
        qDebug() << "json for 2D measurement" << path << "::" << folder << "tested successfully";
    else
        qDebug() << "building 2D measurement" << path << "::" << folder;
    return startPerAngleBuild(path, folder, testBuild, [vDeg, hStep, voltage](const ZipSpkGetter &getter) {
        return MeasurementPtr(std::make_shared<const RadiatorMeasurement2D>(getter, vDeg, hStep, voltage));
    });
}

// The .dat kinds: one table of magnitudes and phases on a logarithmic frequency grid. Always built in full.
template<typename Measurement>
QFuture<MeasurementPtr> buildDatMeasurement(const QJsonObject &entry, const QString &path)
{
    // There is no short cut for a test build here. Its measurement is complete, so recordBuild()
    // can enter it and later builds can take it from there while it is held.
    const QString id = jsonString(entry, QStringLiteral("measurement_id"));
    const int vStep = angleStep(entry, QStringLiteral("angle_step_v_deg"), 90);
    const int hStep = angleStep(entry, QStringLiteral("angle_step_h_deg"), 180);
    const int nV = jsonInt(entry, QStringLiteral("n_v_angles"));
    const int nH = jsonInt(entry, QStringLiteral("n_h_angles"));
    // The counts must be those that the class derives from the steps, since the size of the tables
    // is worked out from them below.
    if (nV != Measurement::nVAnglesExpectedInDat(vStep))
        throw ConfigurationError(QStringLiteral("measurements"),
                                 QStringLiteral("n_v_angles unlike expected for symmetry in %1").arg(id));
    if (nH != Measurement::nHAnglesExpectedInDat(hStep))
        throw ConfigurationError(QStringLiteral("measurements"),
                                 QStringLiteral("n_h_angles unlike expected in %1").arg(id));
    LogFrequencySet grid;
    grid.nFreqs = jsonInt(entry, QStringLiteral("n_freqs"));
    grid.freqIndexStart = jsonInt(entry, QStringLiteral("freq_index_start"));
    grid.freqsPerOct = jsonInt(entry, QStringLiteral("freqs_per_oct"));
    // The grid divides by the points per octave and counts its positions in int.
    if (grid.freqsPerOct < 1)
        throw ConfigurationError(QStringLiteral("freqs_per_oct"), QStringLiteral("Expected at least 1."));
    // Added in 64 bits, as the sum could itself overflow an int: a start of 2147483600 and 100
    // points give 2147483700, which is above INT_MAX and refused.
    if (qint64(grid.freqIndexStart) + grid.nFreqs > INT_MAX)
        throw ConfigurationError(QStringLiteral("freq_index_start"),
                                 QStringLiteral("The frequency points run beyond the integer range."));
    const double delayOffset = jsonNumber(entry, QStringLiteral("delay_offset"));
    const double voltage = jsonPositiveNumber(entry, QStringLiteral("measurement_voltage"));
    const QString datFile = jsonString(entry, QStringLiteral("dat_file"));
    qDebug() << "building 3D measurement" << path << "::" << datFile << "," << grid.freqsPerOct << "freqs per octave";
    // Captures by value, since this scope may be gone when the pool gets to the task.
    return QtConcurrent::run(QThreadPool::globalInstance(), [=]() -> MeasurementPtr {
        // An entry that cannot be read becomes an empty array and goes to the size check below
        // like a short one.
        const QByteArray bytes = ArchiveEntry::read(path, datFile).value_or(QByteArray());
        // Two tables of 32-bit floats; the class allocates by the counts, so they are held to the entry first.
        const qint64 needed = 2 * qint64(nV) * nH * std::max(grid.nFreqs, 0) * qint64(sizeof(float));
        if (bytes.size() < needed) {
            if (!bytes.isEmpty())
                qWarning() << "Measurement" << id << ": entry" << datFile << "of" << path << "holds" << bytes.size()
                           << "bytes, its counts need" << needed;
            // QtConcurrent stores what the task throws in its future, which thereby ends
            // cancelled.
            throw MeasurementInconsistency("Could not read dat file");
        }
        // Only the part the tables take up is checked, not what may follow it. fromRawData()
        // copies nothing; the view is valid as long as bytes lives.
        if (!ArchiveEntry::holdsOnlyFiniteFloats(QByteArray::fromRawData(bytes.constData(), int(needed)))) {
            qWarning() << "Measurement" << id << ": entry" << datFile << "of" << path
                       << "holds values that are not numbers";
            throw MeasurementInconsistency("Could not read dat file");
        }
        return std::make_shared<const Measurement>(istreamFromByteArray(bytes), vStep, hStep, voltage, grid,
                                                   delayOffset);
    });
}

// Chooses the measurement class from the entry's members and starts its build.
QFuture<MeasurementPtr> startMeasurementBuild(const QJsonObject &entry, const QString &path, bool testBuild)
{
    const QString symmetry = jsonString(entry, QStringLiteral("symmetry"));
    // The presence of spk_dir alone decides between per-angle spectra and a .dat table. "axial"
    // exists for spectra only, so without spk_dir it ends in the error at the bottom.
    if (entry.contains(QStringLiteral("spk_dir"))) {
        if (symmetry == QLatin1String("axial"))
            return buildMeasurement<RadiatorMeasurement2D>(entry, path, testBuild);
        if (symmetry == QLatin1String("quarter"))
            return buildMeasurement<RadiatorMeasurementBalloon<0, 90>>(entry, path, testBuild);
        if (symmetry == QLatin1String("right-half"))
            return buildMeasurement<RadiatorMeasurementBalloon<-90, 90>>(entry, path, testBuild);
        if (symmetry == QLatin1String("full"))
            return buildMeasurement<RadiatorMeasurementBalloon<0, 360>>(entry, path, testBuild);
    } else {
        if (symmetry == QLatin1String("quarter"))
            return buildDatMeasurement<RadiatorMeasurementDat<0, 90>>(entry, path);
        if (symmetry == QLatin1String("right-half"))
            return buildDatMeasurement<RadiatorMeasurementDat<-90, 90>>(entry, path);
        if (symmetry == QLatin1String("full"))
            return buildDatMeasurement<RadiatorMeasurementDat<0, 360>>(entry, path);
    }
    throw ConfigurationError(QStringLiteral("symmetry"), QStringLiteral("%1 is not known").arg(symmetry));
}

} // namespace

SpeakerLibrary::SpeakerLibrary(const QDir &root, QObject *parent)
    : QObject(parent)
    , m_folder(root)
{
    // A plain file of that name does not count as the folder; creating the folder then fails, and
    // so does cd() below.
    if (!QFileInfo(m_folder.filePath(LibraryFolderName)).isDir()) {
        qDebug() << "Creating speaker_lib dir...";
        m_folder.mkpath(LibraryFolderName);
    }
    // A failed cd() leaves m_folder unchanged, so inside this branch it still names the root.
    if (!m_folder.cd(LibraryFolderName)) {
        // Imports must fail here rather than put definitions into the folder above.
        m_folder.setPath(m_folder.filePath(LibraryFolderName));
        qCritical().noquote() << "Failed to create speaker_lib directory." << m_folder.path();
        return;
    }
    // Set only once m_folder is the library folder itself; without it findCandidateFnams() lists
    // nothing.
    m_hasFolder = true;
}

// Creates nothing on disk and leaves the folder members at their defaults.
SpeakerLibrary::SpeakerLibrary()
    : QObject(nullptr)
{
}

SpeakerLibrary::~SpeakerLibrary() = default;

// The first file to name an id keeps it. In a scan the files come sorted by name, so the earlier
// name wins.
void SpeakerLibrary::addMeasurementsFromJson(const QJsonObject &document, const QString &path)
{
    for (const QJsonValue &value : jsonArray(document, QStringLiteral("measurements"))) {
        if (!value.isObject())
            throw ConfigurationError(QStringLiteral("measurement"), QStringLiteral("is not a JSON object"));
        const QJsonObject entry = value.toObject();
        const QString id = jsonString(entry, QStringLiteral("measurement_id"));
        if (m_measurementDocuments.contains(id)) {
            qWarning() << "Measurement" << id << "taken from" << m_measurementFiles.value(id)
                       << ": igonring duplicated in" << path;
            continue;
        }
        // Both tables are filled together: measurement() takes the entry from one and the archive
        // to read from the other.
        m_measurementDocuments.insert(id, entry);
        m_measurementFiles.insert(id, path);
    }
}

void SpeakerLibrary::addFiltersFromJson(const QJsonArray &array, const QString &path)
{
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            throw ConfigurationError(QStringLiteral("filter"), QStringLiteral("is not a JSON object"));
        const QJsonObject object = value.toObject();
        const QString id = jsonString(object, QStringLiteral("filter_id"));
        // Keyed by file and id, so two files may use the same id for different filters. Within one
        // file a later entry replaces an earlier one.
        m_filters[{path, id}] = buildFilter(path, object);
    }
}

void SpeakerLibrary::addComponentsFromJson(const QJsonArray &array, const QString &path)
{
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            throw ConfigurationError(QStringLiteral("speaker_components"), QStringLiteral("is not a JSON object"));
        const QJsonObject object = value.toObject();
        const QString id = jsonString(object, QStringLiteral("component_id"));
        // The constructor test-builds the component and lets events run. It has finished before
        // insert() is called, so a component that throws is not entered, while those before it
        // stay.
        m_components.insert(id, SpeakerComponentDescription(object, path, this));
    }
}

void SpeakerLibrary::addFramesFromJson(const QJsonArray &array, const QString &path)
{
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            throw ConfigurationError(QStringLiteral("frames"), QStringLiteral("is not a JSON object"));
        const QJsonObject object = value.toObject();
        const QString id = jsonString(object, QStringLiteral("component_id"));
        // Kept apart from the components; geometryForId() searches both tables and prefers a
        // component of the same id.
        m_frames.insert(id, FrameDescription(object, path));
    }
}

// Unlike its siblings this takes no path: a system is made from its entry and the library alone.
void SpeakerLibrary::addSystemsFromJson(const QJsonArray &array)
{
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            throw ConfigurationError(QStringLiteral("speaker_systems"), QStringLiteral("is not a JSON object"));
        const QJsonObject object = value.toObject();
        const QString id = jsonString(object, QStringLiteral("speaker_system_id"));
        m_systems.insert(id, SpeakerSystemDescription(object, this));
    }
}

QJsonObject SpeakerLibrary::extractJsonFromWox(const QString &path)
{
    // Nothing is decrypted unless the entry could be read within the size limit.
    const std::optional<QByteArray> container = ArchiveEntry::read(path, DocumentEntryName, MaxDocumentSize);
    if (!container)
        throw ConfigurationError(path, QStringLiteral("Failed to open WOX file speaker_lib."));
    // A container that fails its check decrypts to nothing, which the JSON parser refuses.
    return parseJsonFile(AesCrypt::decrypt(*container, AesCrypt::commonFileKey()));
}

QJsonObject SpeakerLibrary::parseJsonFile(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw ConfigurationError(QStringLiteral("file"),
                                 QStringLiteral("Failed parsing JSON:\n%1").arg(error.errorString()));
    // Valid JSON may also have an array at the top, which has no members to read by name.
    if (!document.isObject())
        throw ConfigurationError(QStringLiteral("file"), QStringLiteral("File is not a JSON object."));
    return document.object();
}

// Fills the tables step by step without undoing anything: after a throw, what was added before it
// stays and the summary is not marked as loaded.
SpeakerLibrary::WoxIdentity SpeakerLibrary::parseWoxFile(const QString &path)
{
    // Every component is test-built once per filter setting; what one build loads, the next one takes from the
    // caches as long as it is held.
    struct ReadGuard
    {
        explicit ReadGuard(SpeakerLibrary *library)
            : library(library)
        {
            // A counter and not a flag, because test builds let events run and a read may start
            // within another. The inner one takes it from 1 to 2 and back; only the outermost
            // reaches 0 and lets the held data go.
            ++library->m_reading;
        }
        ~ReadGuard()
        {
            if (--library->m_reading == 0)
                library->m_heldWhileReading.clear();
        }
        SpeakerLibrary *library;
    } guard(this);

    // The steps run in this order, so that the first faulty one names the error.
    const QJsonObject document = extractJsonFromWox(path);
    const QJsonArray components = jsonArray(document, QStringLiteral("speaker_components"));
    const QJsonArray systems = jsonArray(document, QStringLiteral("speaker_systems"));
    const QString woxId = jsonString(document, QStringLiteral("wox_id"));
    // The summary and the path are recorded before the rest of the contents is checked, so a file
    // that fails further down is still listed.
    m_woxDescriptions.insert(woxId, WoxDescription(document, components, systems, this));
    m_files.insert(woxId, path);
    const int formatVersion = jsonIntOr(document, QStringLiteral("format_version"), -1);
    // Only versions above 0 are refused. A missing or fractional version reads as -1 and passes,
    // like 0.
    if (formatVersion > 0)
        throw ConfigurationError(QStringLiteral("wox"),
                                 QStringLiteral("Format version %1 is not understood").arg(formatVersion));
    const QJsonArray filters = jsonArray(document, QStringLiteral("filters"));
    const QJsonArray frames = jsonArray(document, QStringLiteral("frames"));
    // Components look up measurements and filters during their test build, so both must be in the
    // tables before them.
    addMeasurementsFromJson(document, path);
    addFiltersFromJson(filters, path);
    addComponentsFromJson(components, path);
    addFramesFromJson(frames, path);
    // addFramesFromJson() has already refused entries without a string id, so the plain reading
    // here finds one for each frame.
    if (const auto summary = m_woxDescriptions.find(woxId); summary != m_woxDescriptions.end()) {
        for (const QJsonValue &frame : frames)
            summary->frameIds << frame.toObject().value(QStringLiteral("component_id")).toString();
    }
    addSystemsFromJson(systems);
    // Looked up again: the test builds of the components let events run, which may have changed the table.
    const auto summary = m_woxDescriptions.find(woxId);
    if (summary != m_woxDescriptions.end())
        summary->loaded = true;
    return {woxId, QelTypes::VendorId(jsonVendorId(document, QStringLiteral("vendor_id")))};
}

// Returns false only when the scan is refused; a file with a faulty definition or spectrum is
// logged and does not change the result.
bool SpeakerLibrary::checkedRescan()
{
    // The test builds let events run, so a second scan can be asked for in the middle of the first
    // and would clear the tables under it.
    if (m_scanning) {
        qWarning() << "Speaker library scan refused: a scan is running";
        return false;
    }
    // Ends the scan however it is left, and runs what waited for it.
    struct ScanGuard
    {
        explicit ScanGuard(SpeakerLibrary *library)
            : library(library)
        {
            library->m_scanning = true;
        }
        ~ScanGuard()
        {
            // Reset before the calls run, so that one of them may start a new scan.
            library->m_scanning = false;
            std::vector<std::function<void()>> waiting;
            // Taken out first: a call may start a scan that gathers calls of its own, which must
            // not change the list being walked.
            waiting.swap(library->m_afterScan);
            // The calls run inside a destructor and therefore must not throw.
            for (const std::function<void()> &call : waiting)
                call();
        }
        SpeakerLibrary *library;
    } guard(this);

    // The tables read from the files are emptied. Curves and finished or running measurements
    // stay, so a file whose contents changed needs forgetFile() as well.
    m_measurementDocuments.clear();
    m_measurementFiles.clear();
    m_components.clear();
    m_frames.clear();
    m_systems.clear();
    m_filters.clear();
    m_woxDescriptions.clear();
    m_files.clear();
    for (const QString &path : findCandidateFnams()) {
        try {
            // The document is read here for the vendor id alone; parseWoxFile() reads it again. A
            // file skipped for its vendor id thus leaves no trace in the tables.
            const QJsonObject document = extractJsonFromWox(path);
            if (QelTypes::VendorId(jsonVendorId(document, QStringLiteral("vendor_id"))) == QelTypes::VendorId::NotSet) {
                qWarning() << "WOXs with vendorId NOT_SET are unsupported";
                continue;
            }
            qDebug() << "Adding WOX" << path << "...";
            parseWoxFile(path);
        } catch (const ConfigurationError &e) {
            // One faulty file does not stop the others. An exception of another type leaves the
            // scan, and the guard still ends it.
            qWarning() << "Error in" << path << ":" << e.what();
        } catch (const SpkReadError &e) {
            qWarning() << "Error reading measurement in" << path << ":" << e.what();
        }
    }
    return true;
}

// Calls handed over during a scan run when it ends, in the order in which they came; otherwise the
// call runs before this returns.
void SpeakerLibrary::runAfterScan(std::function<void()> call)
{
    if (m_scanning)
        m_afterScan.push_back(std::move(call));
    else
        call();
}

QStringList SpeakerLibrary::findCandidateFnams() const
{
    if (!m_hasFolder)
        return QStringList();
    // Files only: hidden ones, folders and special files such as pipes (which would block a reader) are left out.
    QFileInfoList files = m_folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Names that differ only in case keep a fixed order among themselves.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        // The order decides which file keeps a measurement id used twice. "Box" and "box" are
        // equal in the first comparison; the second puts "Box" first, as capitals have lower
        // codes.
        const int byName = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.fileName() < b.fileName();
    });
    QStringList paths;
    paths.reserve(files.size());
    for (const QFileInfo &file : files)
        paths.append(file.absoluteFilePath());
    return paths;
}

// Returns one channel of a spectrum, from the cache if somebody still holds the curve, otherwise
// read and checked anew.
SpeakerLibrary::CurvePtr SpeakerLibrary::spkChannel(const QString &path, const QString &entry, int channel) const
{
    const CurveKey key {path, entry, channel};
    const auto cached = m_curveCache.find(key);
    if (cached != m_curveCache.end()) {
        // An entry can outlive its curve; lock() then gives null and the curve is read again.
        if (CurvePtr live = cached->second.lock())
            return live;
    }
    // A missing, oversized or damaged entry reads as no data, which the reader refuses.
    const QByteArray bytes = ArchiveEntry::read(path, entry).value_or(QByteArray());
    // The float check starts behind the header and comes before the reader is given the data.
    if (!ArchiveEntry::holdsOnlyFiniteFloats(bytes, SpkReader::HeaderSize))
        throw SpkReadError(
            QStringLiteral("Values that are not numbers in spk \"%1::%2\"").arg(path, entry).toStdString());
    SpkReader reader(istreamFromByteArray(bytes));
    // Channels count from 0: in a spectrum with two of them, 2 is refused.
    if (channel < 0 || channel >= reader.nChannels())
        throw ConfigurationError(
            QStringLiteral("channel"),
            QStringLiteral("Channel %1 not available in spk \"%2::%3\"").arg(channel).arg(path, entry));
    // A curve is looked up by its bins' spacing, which needs two bins and a usable rate.
    const SamplingMetaData meta = reader.meta();
    if (!(std::isfinite(meta.sampleRate) && meta.sampleRate > 0.0) || meta.nSamples() < 2)
        throw SpkReadError(QStringLiteral("Unusable frequency grid in spk \"%1::%2\"").arg(path, entry).toStdString());
    // Channels are read one after the other, so those before the wanted one are read and dropped:
    // channel 2 is the third read.
    for (int i = 0; i < channel; ++i)
        reader.readNextChannel();
    auto curve = std::make_shared<const MeasuredFilter>(ComplexCurve(reader.readNextChannel(), meta));
    // The cache does not keep the curve alive. While a file is being read the next line does, so
    // that the test builds of other filter settings find it again; after that the caller's pointer
    // must.
    m_curveCache[key] = curve;
    holdWhileReading(curve);
    return curve;
}

SpeakerLibrary::CurvePtr SpeakerLibrary::parseCurve(const QJsonValue &value, const QString &path) const
{
    // A missing member arrives here as an undefined value and is refused the same way.
    if (!value.isObject())
        throw ConfigurationError(QStringLiteral("spk"), QStringLiteral("Must be an object (file+channel)"));
    const QJsonObject reference = value.toObject();
    const QString file = jsonString(reference, QStringLiteral("file"));
    const int channel = jsonInt(reference, QStringLiteral("channel"));
    return spkChannel(path, file, channel);
}

// Chooses the filter class by the strategy. A serial filter calls this again for each member, so
// members may be serial themselves and need no id of their own.
SpeakerLibrary::FilterPtr SpeakerLibrary::buildFilter(const QString &path, const QJsonObject &object) const
{
    const QString strategy = jsonString(object, QStringLiteral("strategy"));
    if (strategy == QLatin1String("measured")) {
        CurvePtr curve = parseCurve(object.value(QStringLiteral("spk")), path);
        const ComplexFloatVector &values = curve->curve.first;
        // A filter that passes nothing would leave no power to invert for the amplifier gain.
        // all_of() is also true for an empty curve, which is refused with it.
        if (std::all_of(values.begin(), values.end(), [](const std::complex<float> &v) { return v == 0.0f; }))
            throw ConfigurationError(QStringLiteral("spk"), QStringLiteral("Expected a response other than 0."));
        checkReachesTopOfGrid(*curve);
        return curve;
    }
    if (strategy == QLatin1String("serial")) {
        auto serial = std::make_shared<SerialFilter>();
        // The order of the array is kept. An empty array gives a serial filter without members.
        for (const QJsonValue &member : jsonArray(object, QStringLiteral("filters"))) {
            if (!member.isObject())
                throw ConfigurationError(QStringLiteral("filters"), QStringLiteral("Expected an array of objects"));
            serial->filters.push_back(buildFilter(path, member.toObject()));
        }
        return serial;
    }
    if (strategy == QLatin1String("gain_delay")) {
        const double gainDb = jsonNumber(object, QStringLiteral("gain_db"));
        const double delayMs = jsonNumber(object, QStringLiteral("delay_ms"));
        auto gainDelay = std::make_shared<BypassFilter>();
        // Decibels of amplitude to a factor: 20 dB gives 10, -20 dB gives 0.1.
        gainDelay->gain = std::pow(10.0, gainDb / 20.0);
        // Milliseconds to seconds: 5 becomes 0.005.
        gainDelay->delay = delayMs / 1000.0;
        // Tested before the range of floats, which infinity would fail too, so that this case gets
        // its own message.
        if (!std::isfinite(gainDelay->gain))
            throw infiniteResponse("gain_db");
        checkGainFactor(gainDelay->gain, "gain_db");
        const SamplingMetaData grid;
        // A delay turns the phase in proportion to the frequency, so the last bin of the default
        // grid is the largest case.
        if (!std::isfinite(gainDelay->delay * grid.omegaStep * double(grid.nSamples() - 1)))
            throw infiniteResponse("delay_ms");
        return gainDelay;
    }
    // From here on only "iir" and "eq" are left, and both need these members. An unknown strategy
    // reaches the error at the end only if it has them as well.
    const int type = jsonInt(object, QStringLiteral("type"));
    const double frequency = jsonNumber(object, QStringLiteral("freq"));
    if (strategy == QLatin1String("iir")) {
        const QString name = jsonString(object, QStringLiteral("char"));
        // The search is case-sensitive and gives -1 for an unknown name. The index serves as the
        // enum value: "butterworth" is 2.
        const int characteristic = filterCharacteristics().indexOf(name);
        if (characteristic < 0)
            throw ConfigurationError(QStringLiteral("char"), QStringLiteral("Unknown filter type \"%1\"").arg(name));
        const int order = jsonInt(object, QStringLiteral("order"));
        if (type != IirFilter::LowPass && type != IirFilter::HighPass)
            throw ConfigurationError(QStringLiteral("type"),
                                     QStringLiteral("Allowed values for x_filter.type are 0 (LP) or 1 (HP)."));
        // Both checks must pass before the constructor designs the sections.
        checkFrequency(frequency);
        checkIirOrder(order, characteristic);
        return std::make_shared<IirFilter>(frequency, IirFilter::FilterType(type),
                                           IirFilter::FilterChar(characteristic), order, SamplingMetaData());
    }
    if (strategy == QLatin1String("eq")) {
        const double gain = jsonNumber(object, QStringLiteral("gain"));
        const double quality = jsonNumber(object, QStringLiteral("q"));
        // Relies on the enum running without gaps from LowPass6 to Allpass12, as the number is
        // cast to it below.
        if (type < BiquadFilter::LowPass6 || type > BiquadFilter::Allpass12)
            throw ConfigurationError(QStringLiteral("type"),
                                     QStringLiteral("Allowed values for x_filter.type (biquad) are 0..10:\nLP6, LP12, "
                                                    "HP6, HP12, Peak,LS6, LS12, HS6, HS12, AP6, AP12"));
        checkFrequency(frequency);
        // Designed first and judged by its coefficients afterwards, since it depends on the type
        // whether quality and gain matter.
        auto section = std::make_shared<BiquadFilter>(frequency, BiquadFilter::BiquadType(type), quality, gain,
                                                      SamplingMetaData());
        // A quality of 0 is refused here only where the design divides by it; a first-order
        // section with that quality keeps finite coefficients and goes on.
        const BiquadFilter::Coeffs &c = section->coeffs();
        if (!(std::isfinite(c.a1) && std::isfinite(c.a2) && std::isfinite(c.b0) && std::isfinite(c.b1)
              && std::isfinite(c.b2))) {
            // Sections of second order and bells divide by the quality; first-order ones do not use it.
            if (!std::isfinite(1.0 / quality))
                throw ConfigurationError(QStringLiteral("q"), QStringLiteral("Expected a number other than 0."));
            // The quality has a finite inverse, so the gain is taken as the cause.
            throw infiniteResponse("gain");
        }
        // Passes and all-passes do not use their gain.
        if (type >= BiquadFilter::Bell && type <= BiquadFilter::HighShelf12)
            checkGainFactor(std::pow(10.0, gain / 20.0), "gain");
        // Finite coefficients can still give a response that is not a number at some bin, so the
        // whole response is evaluated once.
        const ComplexFloatVector response = section->getVector();
        if (!std::all_of(response.begin(), response.end(), [](const std::complex<float> &v) {
                return std::isfinite(v.real()) && std::isfinite(v.imag());
            }))
            throw ConfigurationError(QStringLiteral("q"),
                                     QStringLiteral("Expected a quality whose response is a number."));
        return section;
    }
    throw ConfigurationError(
        QStringLiteral("strategy"),
        QStringLiteral("Allowed values for x_filter.strategy are \"iir\", \"measured\" and \"eq\"."));
}

// Null means that the file defines no such filter; parseElement() turns that into an error.
SpeakerLibrary::FilterPtr SpeakerLibrary::filter(const QString &path, const QString &filterId) const
{
    const auto it = m_filters.find({path, filterId});
    return it == m_filters.end() ? nullptr : it->second;
}

// Tries three ways in turn: a finished measurement that is still held, a build already running,
// and a new build.
QFuture<MeasurementPtr> SpeakerLibrary::measurement(const QString &id, bool testBuild) const
{
    const auto document = m_measurementDocuments.constFind(id);
    if (document == m_measurementDocuments.constEnd())
        throw ConfigurationError(QStringLiteral("measurement::%1").arg(id), QStringLiteral("Measurement is unknown"));
    // value() gives an empty pointer for an id not in the table, whose lock() is null like that of
    // a measurement let go. A held one serves test builds too.
    if (const MeasurementPtr held = m_finishedMeasurements.value(id).lock())
        return finishedFuture(held);
    PendingResult<MeasurementPtr> result;
    const auto pending = m_pendingMeasurements.constFind(id);
    if (pending != m_pendingMeasurements.constEnd()) {
        // Joins the running build instead of reading the same data twice.
        result.follow(*pending);
        return result.future();
    }
    // A faulty entry throws here, before anything has been recorded.
    const QFuture<MeasurementPtr> build = startMeasurementBuild(*document, m_measurementFiles.value(id), testBuild);
    // Recorded before the caller's result follows the build, so that callers see the tables up to date.
    recordBuild(id, build, testBuild);
    if (!testBuild) {
        // Asked before the insert, since afterwards this build itself would be pending.
        const bool firstLoad = !hasPendingMeasurements();
        // Entered before the signal, so that a slot already finds the load pending. Of two
        // overlapping loads only the first sends it.
        m_pendingMeasurements.insert(id, build);
        if (firstLoad)
            emit const_cast<SpeakerLibrary *>(this)->startedLoadingSpeakers();
    }
    result.follow(build);
    return result.future();
}

void SpeakerLibrary::recordBuild(const QString &id, const QFuture<MeasurementPtr> &build, bool testBuild) const
{
    // The lookups are const for their callers; the tables and signals behind them are reached
    // through this pointer.
    auto *self = const_cast<SpeakerLibrary *>(this);
    // With the library as context: when the library goes first, nothing is recorded.
    whenFinished(build, self, [self, id, testBuild](const QFuture<MeasurementPtr> &done) {
        // The build of a file forgotten meanwhile read what the file held before: its result is not kept.
        const bool forgotten = !testBuild && self->m_forgottenBuilds.remove(id, done) > 0;
        // remove() matches the id and this very future, so a newer build of the same id is not
        // taken for the forgotten one. Cancellation is asked about before the result is taken,
        // which a failed build does not have.
        if (!forgotten && !done.isCanceled() && done.resultCount() > 0) {
            // A test build of spectra yields nothing; that must not hide a measurement still held.
            const MeasurementPtr built = done.result();
            if (built) {
                self->m_finishedMeasurements.insert(id, built);
                self->holdWhileReading(built);
            }
        }
        // Only a full build counts as loading. A failed one leaves the table too, so that the id can be asked for
        // again and the loading signals pair up.
        if (testBuild)
            return;
        const auto pending = self->m_pendingMeasurements.find(id);
        // After forgetFile() the id may already belong to a newer build, which must stay in the
        // table when this older one ends.
        const bool current = pending != self->m_pendingMeasurements.end() && *pending == done;
        if (current)
            self->m_pendingMeasurements.erase(pending);
        // Sent when the last load is gone. If a forgotten build ends while its successor still
        // runs, the signal waits for the successor.
        if ((current || forgotten) && !self->hasPendingMeasurements())
            emit self->finishedLoadingSpeakers();
    });
}

void SpeakerLibrary::forgetFile(const QString &path)
{
    // Paths are compared in absolute form, because the tables keep them as they were given.
    const QString file = QFileInfo(path).absoluteFilePath();
    // erase() returns the next entry, so the step forward is taken only when nothing was erased.
    for (auto it = m_curveCache.begin(); it != m_curveCache.end();) {
        if (QFileInfo(std::get<0>(it->first)).absoluteFilePath() == file)
            it = m_curveCache.erase(it);
        else
            ++it;
    }
    // Finds the ids through m_measurementFiles, which a scan clears, so this has to run before the
    // scan that reads the changed file.
    for (auto it = m_measurementFiles.cbegin(); it != m_measurementFiles.cend(); ++it) {
        if (QFileInfo(it.value()).absoluteFilePath() != file)
            continue;
        // Those who hold the old measurement keep it; new requests no longer get it.
        m_finishedMeasurements.remove(it.key());
        const auto pending = m_pendingMeasurements.find(it.key());
        if (pending != m_pendingMeasurements.end()) {
            // Copied before the erase, which invalidates the iterator. The build itself runs on,
            // and the callers already following it still get its result.
            m_forgottenBuilds.insert(it.key(), *pending);
            m_pendingMeasurements.erase(pending);
        }
    }
}

void SpeakerLibrary::holdWhileReading(std::shared_ptr<const void> loaded) const
{
    // Pointers to const void let curves and measurements share one list. Outside a read nothing is
    // added.
    if (m_reading > 0)
        m_heldWhileReading.push_back(std::move(loaded));
}

SystemComponentGeometry SpeakerLibrary::geometryForId(const QString &id) const
{
    // Components are searched first. An id in neither table gives the geometry of a default
    // FrameDescription, not an error.
    const auto component = m_components.constFind(id);
    if (component != m_components.constEnd())
        return component->geometry;
    return m_frames.value(id).geometry;
}
