// Reads arbitrary bytes as a filter object or a directivity measurement of a speaker definition. The first byte picks
// what: 0 builds a filter (buildFilter) and evaluates it, 1 requests the measurement as a test build, 2 as a full
// build, each from a small definition archive made once (an SPK response, a coarse quarter balloon, a 2D plane and a
// .dat table); the rest is the JSON object. Builds on the thread pool are waited for in the event loop.
// Seed inputs: tests/fuzz/corpus/fuzz_speakerdefinitions.
#include "algo/filter.h"
#include "algo/radiatormeasurement.h"
#include "algo/spkreader.h"
#include "preset/qelexception.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrary.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sanitizer/lsan_interface.h>

#include <cstdint>

namespace {

QString archivePath;

void makeArchive()
{
    static QTemporaryDir dir;
    archivePath = QDir(dir.path()).absoluteFilePath(QStringLiteral("speaker.wox"));
    WoxArchiveWriter writer;
    writer.addSpk(QStringLiteral("resp.spk"),
                  {WoxArchiveWriter::constantChannel({0.5f, 0.5f}), WoxArchiveWriter::constantChannel(2.0f)});
    writer.addQuarterBalloon45(QStringLiteral("bal"));
    writer.addPerAngleSpectra(QStringLiteral("plane"), 0, 0, 1, 45);
    writer.addDat(QStringLiteral("t.dat"), WoxArchiveWriter::datRows("quarter", 45), WoxArchiveWriter::datColumns(45),
                  WoxArchiveWriter::DatPoints);
    FuzzSupport::check(writer.write(archivePath));
}

void fuzzFilter(const QJsonObject &object)
{
    const SpeakerLibrary library;
    const SpeakerLibrary::FilterPtr filter = library.buildFilter(archivePath, object);
    FuzzSupport::check(filter != nullptr);
    // A measured curve answers only on its own grid; every filter taken answers up to the top of the prediction's.
    const double top = filter->samplingMetaData().omegaStep * double(filter->samplingMetaData().nSamples() - 1);
    const QelAlgo::SamplingMetaData prediction;
    for (const double omega : {0.0, top / 3, top, prediction.omegaStep * double(prediction.nSamples() - 1)})
        filter->valueAt(omega);
}

void fuzzMeasurement(QJsonObject object, bool testBuild)
{
    object.insert(QStringLiteral("measurement_id"), QStringLiteral("m"));
    SpeakerLibrary library;
    library.addMeasurementsFromJson(QJsonObject {{"measurements", QJsonArray {object}}}, archivePath);
    const QFuture<SpeakerLibrary::MeasurementPtr> future = library.measurement(QStringLiteral("m"), testBuild);
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Nothing is left loading, whatever the build's outcome.
    QCoreApplication::processEvents();
    FuzzSupport::check(!library.hasPendingMeasurements());
    if (!testBuild && !future.isCanceled())
        FuzzSupport::check(future.result() != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    // Builds finish in the main thread's event loop.
    static QCoreApplication app(*argc, *argv);
    makeArchive();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    QJsonObject object;
    {
        // Qt's JSON parser loses the earlier array or object of a key given twice; that leak is Qt's own.
        __lsan::ScopedDisabler qtParserLeaks;
        object = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data) + 1, int(size - 1))).object();
    }
    try {
        switch (data[0] % 3) {
        case 0:
            fuzzFilter(object);
            break;
        case 1:
            fuzzMeasurement(object, true);
            break;
        default:
            fuzzMeasurement(object, false);
            break;
        }
    } catch (const ConfigurationError &) {
    } catch (const SpkReadError &) {
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
