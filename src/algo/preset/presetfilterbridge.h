#pragma once

#include "algo/biquadfilter.h"
#include "algo/crossoverconfig.h"
#include "algo/iirfilter.h"
#include "algo/samplingmetadata.h"

#include <memory>

class TreeItem;

// The bridge between preset items and the algorithm library: filters and FIR design parameters built from items,
// FIR coefficients stored into an item and read back, and timing values of measured curves. Stateless. The item
// functions run where the preset lives; the curve functions may run on any thread.
namespace QelAlgo {

class FirFilter;

// The biquad of an "eq" item: its "eqtype", "frequency", "gain" and "quality", on the default grid. "active" is
// not looked at. A missing "eqtype" throws ChildNotFoundError; other missing children read as 0.
std::unique_ptr<BiquadFilter> buildFilterFromEqItem(const TreeItem *eq);

// The IIR low or high pass of a "filter" item: its "filtertype", "frequency", "characteristic" and "order". The
// "active" and "max-order" children are not looked at. A missing "filtertype" or "characteristic" child throws
// ChildNotFoundError; a design the filter cannot build throws the design's bare text (see IirFilter).
std::unique_ptr<IirFilter> buildFilterFromFilterItem(const TreeItem *filter);

// An "eq" item's biquad, any other item's IIR filter.
std::unique_ptr<Filter> buildFilterFromItem(const TreeItem *item);

// The design parameters of a "crossover-fir" item; every child it lacks leaves its default. "target-delay" is
// stored in ms and returned in seconds.
CrossoverConfig buildCrossoverConfigFromItem(const TreeItem *crossover);

// Stores the filter's coefficients into a "fir" item, last coefficient first. A null filter, or one of fewer than
// two coefficients, stores an empty vector.
void setItemCoeffsFromFirFilter(const FirFilter *filter, TreeItem *fir);

// The FIR stored in a "fir" item (reversed back) on the grid; an empty or unreadable value gives a one-tap
// pass-through.
std::unique_ptr<FirFilter> buildFirFilterFromCoeffsItem(const TreeItem *fir, const SamplingMetaData &grid);

// The energy centre and the start of a curve's impulse response, in ms.
double impulseCentreFromComplexCurve_ms(const ComplexCurve &curve);
double impulseStartFromComplexCurve_ms(const ComplexCurve &curve);

// Takes a pure delay of offset seconds out of the curve by shifting its impulse response towards the start; the
// grid, its time offset included, stays. A shift of at least the bin count leaves silence. A negative offset, or a
// curve of fewer than two bins, leaves the curve unchanged with a warning.
void removeOffset(ComplexCurve &curve, double offset);

} // namespace QelAlgo
