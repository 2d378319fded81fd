#pragma once

// The stages of the FIR crossover design (FirFilter::buildCrossover). Pure functions of their arguments, safe on
// worker threads.

#include "algo/samplingmetadata.h"

#include <armadillo>

namespace QelAlgo {

class CrossoverTarget;
struct CrossoverConfig;

// The spectra a design works on, one value per bin of the design grid.
struct CrossoverSpectra
{
    arma::cx_vec firTarget; // D: the response the FIR itself must have
    arma::cx_vec measurementModel; // H: smoothed measured magnitude with the measured phase, or 1 without equalising
    double offset_samples = 0.0; // energy centre of the measurement's impulse response, 0 without equalising
};

// The fixed design grid: the FIR's sampling rate with 8193 bins (16384 time samples), whatever the FIR grid.
SamplingMetaData crossoverDesignGrid(const SamplingMetaData &firGrid);

// The target's valueAt at k * omegaStep for every bin k of the grid, in increasing order.
arma::cx_vec sampleTarget(const CrossoverTarget &target, const SamplingMetaData &grid);

// The FIR target and the measurement model of a design on the design grid. Equalises only when the config asks for it
// and the measurement is not empty; throws std::invalid_argument for a measurement that is silent on the grid.
CrossoverSpectra crossoverSpectra(const ComplexFloatVector &measurement, const SamplingMetaData &measurementGrid,
                                  const CrossoverConfig &config, const CrossoverTarget &target,
                                  const SamplingMetaData &designGrid);

} // namespace QelAlgo
