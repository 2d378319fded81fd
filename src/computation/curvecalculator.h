#pragma once

#include "algo/samplingmetadata.h"
#include "computation/fullcurveid.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QVector>

#include <complex>

namespace QelAlgo {
class FirFilter;
}

// One curve of a preset's signal path, computed on request from the preset and from the curves it depends on.
// Results are read once the calculator announces resultCompleted; both announcements come from the event loop.
class CurveCalculator : public QObject
{
    Q_OBJECT
public:
    // Which of the results a calculator offers.
    enum ResultFormat {
        RegularCurve = 0,
        IrregularCurve = 1,
        FirFilterFormat = 2,
        CustomCurve = 3,
        NoFormat = 4,
    };

    // 0 invalid, 1 busy, 2 complete.
    virtual int currentState() const = 0;
    virtual QList<ResultFormat> supportedResultFormats() const = 0;
    virtual FullCurveId id() const = 0;
    // Asks for the result; a busy or complete calculator ignores it.
    virtual void compute() = 0;
    // The curve on a uniform grid; by default empty on a grid of no bins.
    virtual QPair<QVector<std::complex<float>>, QelAlgo::SamplingMetaData> result() const;
    // The curve evaluated on the requested grid; by default empty as result().
    virtual QPair<QVector<std::complex<float>>, QelAlgo::SamplingMetaData>
    resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const;
    // Values at a list of frequencies (Hz, the second vector); by default both empty.
    virtual QPair<QVector<std::complex<double>>, QVector<double>> irregularResult() const;
    // Owned by the calculator; none by default.
    virtual const QelAlgo::FirFilter *firFilter() const;

    // The empty result of a calculator that has not computed yet: no bins at 48000 Hz.
    static QelAlgo::ComplexCurve emptyCurve();

signals:
    void resultInvalidated(const FullCurveId &crvId);
    void resultCompleted(const FullCurveId &crvId);
};
