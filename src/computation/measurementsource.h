#pragma once

#include "algo/samplingmetadata.h"

#include <QMetaObject>

#include <functional>

class QObject;

// Where the curve calculators find the measured responses of a preset's outputs, by measurement id: the developer
// project's measurement list.
class MeasurementSource
{
public:
    virtual ~MeasurementSource() = default;

    // The measured spectrum with its grid; an empty curve for an id without one.
    virtual QelAlgo::ComplexCurve curveForId(int id) const = 0;
    // Calls slot with the id whenever the voltage of a measurement changes, until the receiver or the source is gone.
    virtual QMetaObject::Connection onMeasurementVoltageChanged(const QObject *receiver,
                                                                std::function<void(int)> slot) const = 0;
};
