#pragma once

#include "preset/qeltypes.h"
#include "system/library/framedescription.h"
#include "system/library/speakercomponentdescription.h"
#include "system/library/speakersystemdescription.h"
#include "system/library/systemcomponentgeometry.h"
#include "system/library/woxdescription.h"

#include <QDir>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace QelAlgo {
class Filter;
class MeasuredFilter;
class RadiatorMeasurement;
} // namespace QelAlgo

// The designer's catalogue of installed speaker definitions: the library folder, the tables that the definition
// files fill (measurements, filters, components, frames, systems, file summaries and paths), lookups by id, and the
// caches of measured curves and directivity measurements that radiators share. The caches hold weak references, so
// what no radiator holds any more is read again on the next request.
//
// A definition file is a zip archive whose entry "speaker_library" is the encrypted JSON document; its other
// entries are the SPK spectra and .dat tables that filters and measurements name.
//
// Lives in the main thread: its tables and caches are read and written there only, and its signals are emitted
// there. Directivity measurements are read and built on the global thread pool. A scan runs synchronously but lets
// the event loop run while components are test-built, so other work may see the tables partly filled.
class SpeakerLibrary : public QObject
{
    Q_OBJECT

public:
    using MeasurementPtr = std::shared_ptr<const QelAlgo::RadiatorMeasurement>;
    using FilterPtr = std::shared_ptr<const QelAlgo::Filter>;
    using CurvePtr = std::shared_ptr<const QelAlgo::MeasuredFilter>;

    // What parseWoxFile returns of a file.
    struct WoxIdentity
    {
        QString woxId;
        QelTypes::VendorId vendorId = QelTypes::VendorId::NotSet;
    };

    // The definition document is decrypted and parsed whole in the main thread; larger entries are refused.
    static constexpr qint64 MaxDocumentSize = 64 * 1024 * 1024;

    // Enters (and creates when missing) the folder "speaker_library" below root. A folder that cannot be created (a
    // file in its place) leaves the library without a folder: empty, and libraryFolder() still names where it
    // belongs. Does not scan.
    explicit SpeakerLibrary(const QDir &root, QObject *parent = nullptr);
    // A library without a folder: scratch space for reading one definition file.
    SpeakerLibrary();
    ~SpeakerLibrary() override;

    QDir libraryFolder() const { return m_folder; }
    bool hasFolder() const { return m_hasFolder; }

    // Section steps of a definition file at path; each throws ConfigurationError at the first faulty element and
    // keeps what it stored before. addFiltersFromJson also throws SpkReadError for an unreadable curve, and
    // addComponentsFromJson what the components' test builds throw.
    void addMeasurementsFromJson(const QJsonObject &document, const QString &path);
    void addFiltersFromJson(const QJsonArray &array, const QString &path);
    void addComponentsFromJson(const QJsonArray &array, const QString &path);
    void addFramesFromJson(const QJsonArray &array, const QString &path);
    void addSystemsFromJson(const QJsonArray &array);

    // The top object of the definition document of the archive at path. Throws ConfigurationError.
    static QJsonObject extractJsonFromWox(const QString &path);
    // The top object of a JSON document. Throws ConfigurationError.
    static QJsonObject parseJsonFile(const QByteArray &bytes);
    // Reads one whole file into this library: its summary and path are registered before its sections are added,
    // and the summary is marked loaded after the last one. What a failing file added stays. Throws
    // ConfigurationError, and SpkReadError for an unreadable spectrum.
    WoxIdentity parseWoxFile(const QString &path);
    // Empties the tables (not the caches) and reads every candidate file of the folder, logging and skipping the
    // files that fail and those without a vendor id. Refused (false) while a scan is running, which the event loop
    // that the test builds run could otherwise start.
    bool checkedRescan();
    bool isScanning() const { return m_scanning; }
    // Runs call at once when no scan is running, else when the running scan has ended.
    void runAfterScan(std::function<void()> call);
    // The absolute paths of the visible files of the folder, by name without regard to case; none without a folder.
    QStringList findCandidateFnams() const;
    // The path registered last under a wox id, or empty.
    QString fnamForWoxId(const QString &woxId) const { return m_files.value(woxId); }

    // One channel of the SPK entry of the archive at path, shared with every holder of the same channel. Throws
    // SpkReadError for a missing or damaged entry and ConfigurationError for a channel it does not have.
    CurvePtr spkChannel(const QString &path, const QString &entry, int channel) const;
    // A curve reference {"file", "channel"}; throws like spkChannel, and ConfigurationError for a bad reference.
    CurvePtr parseCurve(const QJsonValue &value, const QString &path) const;

    // The filter of a filter object; measured filters read their curve from the archive at path. Throws
    // ConfigurationError, and SpkReadError for an unreadable curve.
    FilterPtr buildFilter(const QString &path, const QJsonObject &object) const;
    // The filter stored under a file's path and its id, or null.
    FilterPtr filter(const QString &path, const QString &filterId) const;

    // The directivity measurement of an id: at once when it is still held somewhere, following the build in
    // flight when there is one, else built on the thread pool. Faults of the id or its description are thrown at
    // once (ConfigurationError); faults of the data end the future cancelled. A future not finished on return
    // finishes in the main thread's event loop. A test build checks a measurement from spectra without reading
    // them (its result is null) and builds a .dat measurement in full; it does not count as loading.
    QFuture<MeasurementPtr> measurement(const QString &id, bool testBuild) const;
    bool hasPendingMeasurements() const { return !m_pendingMeasurements.isEmpty() || !m_forgottenBuilds.isEmpty(); }
    // Forgets what the caches keep of the file at path (its curves and the measurements it defines, also those whose
    // build is in flight), so that they are read from the file again: for a file that is replaced or removed. The
    // caches are keyed by path and measurement id, which a new version of a definition keeps. To be called before
    // the scan that follows, while the tables still name the measurements of the file.
    void forgetFile(const QString &path);

    QStringList componentIds() const { return m_components.keys(); }
    bool hasComponent(const QString &id) const { return m_components.contains(id); }
    bool hasFrame(const QString &id) const { return m_frames.contains(id); }
    // A default description for an id that is not stored.
    SpeakerComponentDescription componentDescription(const QString &id) const { return m_components.value(id); }
    QStringList frameIds() const { return m_frames.keys(); }
    // A default description for an id that is not stored.
    FrameDescription frameDescription(const QString &id) const { return m_frames.value(id); }
    // The geometry of the component with that id, else of the frame, else an empty one.
    SystemComponentGeometry geometryForId(const QString &id) const;
    QStringList systemIds() const { return m_systems.keys(); }
    // A default description for an id that is not stored.
    SpeakerSystemDescription systemDescription(const QString &id) const { return m_systems.value(id); }
    QStringList woxIds() const { return m_woxDescriptions.keys(); }
    // The default summary for a wox id that is not stored.
    WoxDescription woxDescription(const QString &woxId) const { return m_woxDescriptions.value(woxId); }

signals:
    // A measurement load starts while none was in flight.
    void startedLoadingSpeakers();
    // The last measurement load in flight has ended.
    void finishedLoadingSpeakers();

private:
    void recordBuild(const QString &id, const QFuture<MeasurementPtr> &build, bool testBuild) const;
    // While a file is read, its components' test builds share what they load: held here until the read ends.
    void holdWhileReading(std::shared_ptr<const void> loaded) const;

    using CurveKey = std::tuple<QString, QString, int>;
    using FilterKey = std::pair<QString, QString>;

    QDir m_folder;
    bool m_hasFolder = false;
    bool m_scanning = false;
    int m_reading = 0;
    mutable std::vector<std::shared_ptr<const void>> m_heldWhileReading;
    std::vector<std::function<void()>> m_afterScan;
    QMap<QString, QJsonObject> m_measurementDocuments;
    QMap<QString, QString> m_measurementFiles;
    mutable QMap<QString, std::weak_ptr<const QelAlgo::RadiatorMeasurement>> m_finishedMeasurements;
    mutable QMap<QString, QFuture<MeasurementPtr>> m_pendingMeasurements;
    // Builds in flight of forgotten files: nobody follows them and their results are not kept, but their ends still
    // pair the loading signals.
    mutable QMultiMap<QString, QFuture<MeasurementPtr>> m_forgottenBuilds;
    mutable std::map<CurveKey, std::weak_ptr<const QelAlgo::MeasuredFilter>> m_curveCache;
    std::map<FilterKey, FilterPtr> m_filters;
    QMap<QString, SpeakerComponentDescription> m_components;
    QMap<QString, FrameDescription> m_frames;
    QMap<QString, SpeakerSystemDescription> m_systems;
    QMap<QString, WoxDescription> m_woxDescriptions;
    QMap<QString, QString> m_files;
};
