#pragma once

#include "system/framedescription.h"
#include "system/speakercomponentdescription.h"
#include "system/systemcomponentgeometry.h"

#include <QDir>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace QelAlgo {
class Filter;
class MeasuredFilter;
class RadiatorMeasurement;
} // namespace QelAlgo

// The designer's catalogue of installed speaker definitions: the library folder, the tables that the definition
// files fill (measurements, filters, components, frames), lookups by id, and the caches of measured curves and
// directivity measurements that radiators share. The caches hold weak references, so what no radiator holds any
// more is read again on the next request.
//
// Lives in the main thread: its tables and caches are read and written there only, and its signals are emitted
// there. Directivity measurements are read and built on the global thread pool.
class SpeakerLibrary : public QObject
{
    Q_OBJECT

public:
    using MeasurementPtr = std::shared_ptr<const QelAlgo::RadiatorMeasurement>;
    using FilterPtr = std::shared_ptr<const QelAlgo::Filter>;
    using CurvePtr = std::shared_ptr<const QelAlgo::MeasuredFilter>;

    // Enters (and creates when missing) the folder "speaker_library" below root; a folder that cannot be created
    // is fatal. Does not scan.
    explicit SpeakerLibrary(const QDir &root, QObject *parent = nullptr);
    // A library without a folder: scratch space for reading one definition file.
    SpeakerLibrary();
    ~SpeakerLibrary() override;

    QDir libraryFolder() const { return m_folder; }

    // Section steps of a definition file at path; each throws ConfigurationError at the first faulty element and
    // keeps what it stored before. addFiltersFromJson also throws SpkReadError for an unreadable curve, and
    // addComponentsFromJson what the components' test builds throw.
    void addMeasurementsFromJson(const QJsonObject &document, const QString &path);
    void addFiltersFromJson(const QJsonArray &array, const QString &path);
    void addComponentsFromJson(const QJsonArray &array, const QString &path);
    void addFramesFromJson(const QJsonArray &array, const QString &path);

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
    bool hasPendingMeasurements() const { return !m_pendingMeasurements.isEmpty(); }

    QStringList componentIds() const { return m_components.keys(); }
    // A default description for an id that is not stored.
    SpeakerComponentDescription componentDescription(const QString &id) const { return m_components.value(id); }
    QStringList frameIds() const { return m_frames.keys(); }
    // A default description for an id that is not stored.
    FrameDescription frameDescription(const QString &id) const { return m_frames.value(id); }
    // The geometry of the component with that id, else of the frame, else an empty one.
    SystemComponentGeometry geometryForId(const QString &id) const;

signals:
    // A measurement load starts while none was in flight.
    void startedLoadingSpeakers();
    // The last measurement load in flight has ended.
    void finishedLoadingSpeakers();

private:
    void recordBuild(const QString &id, const QFuture<MeasurementPtr> &build, bool testBuild) const;

    using CurveKey = std::tuple<QString, QString, int>;
    using FilterKey = std::pair<QString, QString>;

    QDir m_folder;
    QMap<QString, QJsonObject> m_measurementDocuments;
    QMap<QString, QString> m_measurementFiles;
    mutable QMap<QString, std::weak_ptr<const QelAlgo::RadiatorMeasurement>> m_finishedMeasurements;
    mutable QMap<QString, QFuture<MeasurementPtr>> m_pendingMeasurements;
    mutable std::map<CurveKey, std::weak_ptr<const QelAlgo::MeasuredFilter>> m_curveCache;
    std::map<FilterKey, FilterPtr> m_filters;
    QMap<QString, SpeakerComponentDescription> m_components;
    QMap<QString, FrameDescription> m_frames;
};
