#pragma once

#include "algo/point.h"
#include "system/library/systemcomponentgeometry.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

class SpeakerLibrary;

namespace QelAlgo {
class CompositeRadiator;
class Radiator;
} // namespace QelAlgo

// One cabinet type of a speaker definition: its rigging geometry, reference point, filter settings and the sound
// sources inside it. Its radiator is built afresh, asynchronously, for each request: a composite of one piston or
// measured radiator per element, placed in the cabinet and carrying the element's filter of the chosen setting.
// Construction proves that every filter setting builds (the test build). An immutable value; copies are cheap.
class SpeakerComponentDescription
{
public:
    SpeakerComponentDescription() = default;
    // Reads the entry of the definition file at filePath and test-builds it; the library answers the lookups of
    // filters, spectra and measurements and must outlive the description. Throws ConfigurationError, and what the
    // library's lookups throw.
    SpeakerComponentDescription(const QJsonObject &json, const QString &filePath, const SpeakerLibrary *library);

    // Builds the radiator for every filter setting without loading measurements from spectra, and waits for each
    // (letting other events but user input run, since the builds finish on the main thread's event loop). Throws
    // ConfigurationError("speaker_component", "Test build failed") for a build that ends cancelled.
    void quickValidate() const;

    // The component's radiator for the filter setting with that index. Faults of the description are thrown at
    // once (ConfigurationError); faults found later, in the data, end the future cancelled. The future finishes in
    // the main thread's event loop.
    QFuture<QelAlgo::CompositeRadiator> buildRadiator(int filterSetting) const;
    QFuture<QelAlgo::CompositeRadiator> internalBuildRadiator(int filterSetting, bool testBuild) const;
    QFuture<std::shared_ptr<QelAlgo::Radiator>> parseElement(const QJsonObject &element, int filterSetting,
                                                             bool testBuild) const;

    QString componentId() const { return geometry.componentId; }

    const SpeakerLibrary *library = nullptr;
    SystemComponentGeometry geometry;
    int deviceTypeId = 0;
    QelAlgo::Point referencePoint;
    QStringList filterSettings;
    bool isSub = false;
    QJsonObject json;
    QString filePath;

    // Whether the component has the setting; one it lacks leaves the prediction nothing to build.
    bool hasFilterSetting(int filterSetting) const;

private:
    // A composed error key naming this component, such as "element (of component B1)".
    QString keyOfComponent(const char *key) const;
    void checkFilterSetting(int filterSetting) const;
};
