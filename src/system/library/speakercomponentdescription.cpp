/*
 * Turns the JSON of one cabinet into a radiator for a chosen filter setting.
 * internalBuildRadiator() starts parseElement() once per element, combines the futures and, when
 * they have ended, clones the radiators into one composite. parseElement() itself works in two
 * stages: a source future yields the bare piston or measured radiator, a second one places it and
 * gives it its voltage limit and filter. Constructing a description runs all this once per filter
 * setting, so the file's measurements and filters must already be in the library by then.
 */
#include "speakercomponentdescription.h"

#include "algo/compositeradiator.h"
#include "algo/filter.h"
#include "algo/measuredfilter.h"
#include "algo/measuredradiator.h"
#include "algo/pistonradiator.h"
#include "algo/radiatormeasurement.h"
#include "preset/qelexception.h"
#include "system/library/failfastcombination.h"
#include "system/library/futurewatch.h"
#include "system/library/jsonreaders.h"
#include "system/library/pendingresult.h"
#include "system/library/speakerlibrary.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>

#include <cmath>

using namespace QelAlgo;

namespace {

using RadiatorPtr = std::shared_ptr<Radiator>;

// Waits for a future that finishes in this thread's event loop. Other events run meanwhile, user input does not:
// a click must not start an import or an uninstall in the middle of a scan. The loop sleeps until something
// happens.
template<typename T> void waitForFuture(const QFuture<T> &future)
{
    // A nested loop lets other events run, so it is entered only when there is something to wait
    // for.
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    // Connected before the future is set, so that the finished signal cannot be missed.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    // The future may have ended while the watcher was set up; then there is nothing left to sleep
    // for.
    if (!future.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// A piston's field grows with its area and the frequency: beyond numbers at the top of its response it is not a
// number, below them at the bottom the piston is silent.
void checkPistonField(double radius, const SamplingMetaData &response)
{
    // isnormal() refuses 0, subnormal numbers, infinity and NaN alike. A radius of 0.1 gives an
    // amplitude of 0.00025, which passes at ordinary frequencies; 1e-160 squares to about 1e-320,
    // which is subnormal, and is refused.
    const double amplitude = radius * radius * 0.025;
    // The angular frequency of the last bin. The first bin above 0 and this one are the two
    // extremes tested.
    const double top = response.omegaStep * double(response.nSamples() - 1);
    if (!(std::isnormal(amplitude * response.omegaStep) && std::isnormal(amplitude * top)))
        throw ConfigurationError(QStringLiteral("radius"),
                                 QStringLiteral("The piston's field is beyond the range of numbers."));
}

} // namespace

SpeakerComponentDescription::SpeakerComponentDescription(const QJsonObject &json, const QString &filePath,
                                                         const SpeakerLibrary *library)
    : library(library)
    , geometry(json, filePath)
{
    // Read leniently: anything but a whole number gives 0.
    if (json.value(QStringLiteral("device_type_id")).isDouble())
        deviceTypeId = jsonInt(json, QStringLiteral("device_type_id"));
    referencePoint = jsonCoordinates(json, QStringLiteral("reference_point"));
    filterSettings = jsonStringList(json, QStringLiteral("filter_settings"));
    isSub = jsonBool(json, QStringLiteral("is_sub"));
    // The test build reads json, filePath, library and filterSettings, so all of them must be set
    // before it starts.
    this->json = json;
    this->filePath = filePath;
    quickValidate();
}

QString SpeakerComponentDescription::keyOfComponent(const char *key) const
{
    return QStringLiteral("%1 (of component %2)").arg(QLatin1String(key), componentId());
}

// Settings are counted from 0: with two of them, 0 and 1 exist. A component without settings has
// no valid number.
bool SpeakerComponentDescription::hasFilterSetting(int filterSetting) const
{
    return filterSetting >= 0 && filterSetting < filterSettings.size();
}

// Called by both build methods, since both are public and parseElement() uses the number as an
// index into the element's filters.
void SpeakerComponentDescription::checkFilterSetting(int filterSetting) const
{
    if (!hasFilterSetting(filterSetting))
        throw ConfigurationError(keyOfComponent("filter_setting"),
                                 QStringLiteral("Filter setting %1 not available, the component has %2")
                                     .arg(filterSetting)
                                     .arg(filterSettings.size()));
}

void SpeakerComponentDescription::quickValidate() const
{
    // One build at a time, each awaited before the next. A component without filter settings
    // starts none and passes.
    for (int i = 0; i < filterSettings.size(); ++i) {
        // What internalBuildRadiator() throws itself passes through with its own key; a fault
        // found later, inside the future, turns into the general error below.
        const QFuture<CompositeRadiator> build = internalBuildRadiator(i, true);
        waitForFuture(build);
        if (build.isCanceled())
            throw ConfigurationError(QStringLiteral("speaker_component"), QStringLiteral("Test build failed"));
    }
}

QFuture<CompositeRadiator> SpeakerComponentDescription::buildRadiator(int filterSetting) const
{
    return internalBuildRadiator(filterSetting, false);
}

QFuture<CompositeRadiator> SpeakerComponentDescription::internalBuildRadiator(int filterSetting, bool testBuild) const
{
    checkFilterSetting(filterSetting);
    const QString type = jsonString(json, QStringLiteral("type"));
    // Ends cancelled at the first element that does, without waiting for the others; without elements it ends
    // cancelled too.
    FailFastCombination combination;
    // The combination only tells how the whole ended, so the futures are kept beside it to fetch
    // the radiators, in the order of the elements.
    QList<QFuture<RadiatorPtr>> elements;
    const auto add = [&](const QJsonObject &element) {
        // A throw here ends the whole request; no future is returned for the elements already
        // started.
        const QFuture<RadiatorPtr> future = parseElement(element, filterSetting, testBuild);
        combination.add(future);
        elements.append(future);
    };
    if (type == QLatin1String("single_radiator")) {
        const QJsonValue element = json.value(QStringLiteral("element"));
        if (!element.isObject())
            throw ConfigurationError(keyOfComponent("element"), QStringLiteral("Expected an object"));
        add(element.toObject());
    } else if (type == QLatin1String("composite_radiator")) {
        for (const QJsonValue &element : jsonArray(json, QStringLiteral("elements"))) {
            if (!element.isObject())
                throw ConfigurationError(keyOfComponent("element"), QStringLiteral("is not a JSON object"));
            add(element.toObject());
        }
    } else {
        throw ConfigurationError(keyOfComponent("type"), QStringLiteral("type \"%1\" not supported.").arg(type));
    }
    PendingResult<CompositeRadiator> result;
    // The lambda holds copies of result and elements, which keep both alive after this method has
    // returned.
    whenFinished(combination.seal(), nullptr, [result, elements](const QFuture<void> &all) mutable {
        if (all.isCanceled()) {
            result.cancel();
            return;
        }
        // Each element has its result by now, so result() does not block. Whatever this throws is
        // stored by completeWith() and ends the composite cancelled.
        result.completeWith([&] {
            CompositeRadiator composite;
            for (const QFuture<RadiatorPtr> &element : elements)
                composite.addRadiator(element.result()->clone());
            return composite;
        });
    });
    return result.future();
}

// Returns while the source may still be loading: the element's own members are checked by then,
// and what depends on the measurement is left to the callbacks.
QFuture<RadiatorPtr> SpeakerComponentDescription::parseElement(const QJsonObject &element, int filterSetting,
                                                               bool testBuild) const
{
    checkFilterSetting(filterSetting);
    const QString type = jsonString(element, QStringLiteral("type"));
    const QString elementKey = keyOfComponent("element");
    // The element's source is started before its other members are read.
    PendingResult<RadiatorPtr> source;
    if (type == QLatin1String("piston")) {
        const QString spk = jsonString(element, QStringLiteral("freq_resp_spk"));
        // A piston without area radiates nothing, whatever its measured response says.
        const double radius = jsonPositiveNumber(element, QStringLiteral("radius"));
        auto piston = std::make_shared<PistonRadiator>(radius);
        std::shared_ptr<const MeasuredFilter> response = library->spkChannel(filePath, spk, 0);
        // Must come before the next line, which moves the pointer away.
        checkPistonField(radius, response->samplingMetaData());
        piston->setFrequencyResponse(std::move(response));
        // The piston is ready at once, but it goes through the same source future as a measured
        // radiator, so the placing below serves both.
        source.complete(RadiatorPtr(std::move(piston)));
    } else if (type == QLatin1String("measured")) {
        const QString id = jsonString(element, QStringLiteral("measurement"));
        // Carries the step from measurement to radiator: the library's future has another type, so
        // source cannot follow it directly.
        PendingResult<RadiatorPtr> measured;
        whenFinished(
            library->measurement(id, testBuild), nullptr,
            [measured, testBuild, elementKey, id](const QFuture<SpeakerLibrary::MeasurementPtr> &done) mutable {
                // Asked first, because a cancelled future has no result to take.
                if (done.isCanceled()) {
                    measured.cancel();
                    return;
                }
                // An error here is stored in the result, which thereby ends cancelled.
                measured.completeWith([&]() -> RadiatorPtr {
                    const SpeakerLibrary::MeasurementPtr data = done.result();
                    // Null is normal in a test build, where measurements read from spectra are not
                    // loaded; the radiator is then made around null just to let the build run
                    // through. In a full build it is an error.
                    if (!data && !testBuild)
                        throw ConfigurationError(elementKey, QStringLiteral("Meaurement \"%1\" not known.").arg(id));
                    return std::make_shared<MeasuredRadiator>(data);
                });
            });
        source.follow(measured.future());
    } else {
        throw ConfigurationError(elementKey, QStringLiteral("Unknown type"));
    }

    // A missing or malformed position is no fault: the element is then placed at a default
    // Point().
    const Point position = jsonCoordinatesOr(element, QStringLiteral("position"), Point());
    // The power limit is taken the logarithm of when the amplifier gain is found.
    const double maxPower = jsonPositiveNumber(element, QStringLiteral("max_power_aes"));
    const double impedance = jsonPositiveNumber(element, QStringLiteral("impedance"));
    const QStringList filters = jsonStringList(element, QStringLiteral("filter"));
    // One filter per setting. With the counts equal, the setting checked at the top is a valid
    // index into this list too.
    if (filters.size() != filterSettings.size())
        throw ConfigurationError(
            elementKey,
            QStringLiteral("%1 filters, but %2 filter_settings").arg(filters.size()).arg(filterSettings.size()));
    const QString filterId = filters.at(filterSetting);
    std::shared_ptr<const Filter> filter;
    // For "bypass" the pointer stays null and is handed on like that.
    if (filterId != QLatin1String("bypass")) {
        // Filter ids belong to their file, hence the path. The lookup returns null for an unknown
        // id.
        filter = library->filter(filePath, filterId);
        if (!filter)
            throw ConfigurationError(elementKey, QStringLiteral("filter %1 is not defined").arg(filterId));
    }

    // Power is voltage squared over impedance, so a max_power_aes of 100 at an impedance of 8
    // gives 800. Both factors are above 0, yet 1e-200 times 1e-200 still underflows to 0.
    const double maxVoltageSquared = maxPower * impedance;
    // The amplifier gain is found from its logarithm: 0 or infinity there makes every level not a number.
    if (!std::isnormal(maxVoltageSquared))
        throw ConfigurationError(QStringLiteral("max_power_aes"),
                                 QStringLiteral("Times the impedance beyond the range of numbers."));
    // The second stage, whose future the caller gets.
    PendingResult<RadiatorPtr> placed;
    whenFinished(source.future(), nullptr,
                 [placed, position, maxVoltageSquared, filter](const QFuture<RadiatorPtr> &done) mutable {
                     if (done.isCanceled()) {
                         placed.cancel();
                         return;
                     }
                     placed.completeWith([&] {
                         const RadiatorPtr radiator = done.result();
                         // The radiator is changed in place. It was made for this call alone, so
                         // no other build sees the change; the curve or measurement behind it may
                         // be shared.
                         radiator->transformation.translation = position;
                         radiator->maxVoltageSquared = maxVoltageSquared;
                         radiator->setInternalFilter(filter);
                         return radiator;
                     });
                 });
    return placed.future();
}
