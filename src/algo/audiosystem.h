#pragma once

#include "algo/affinetransformation.h"

#include <atomic>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace QelAlgo {

class ExcitationSpectrum;
class ExcitationSpectrumFilter;
class Filter;
class Radiator;
class SerialFilter;

// A loudspeaker installation: speakers with radiators, fed through chains of DSP filters from one input signal.
// Built once, then only queried; all queries are const and may run on several threads at once. Copies share the
// input filter, the DSP filters and the radiators.
class AudioSystem
{
public:
    // A connection end: a speaker's or a DSP's input, or a DSP's output. Speakers sort before DSPs, then by id, then
    // by index.
    struct Key
    {
        bool isSpeaker = false;
        std::uint64_t ownerId = 0;
        std::uint64_t index = 0;

        bool operator==(const Key &o) const
        {
            return isSpeaker == o.isSpeaker && ownerId == o.ownerId && index == o.index;
        }
        bool operator!=(const Key &o) const { return !(*this == o); }
        bool operator<(const Key &o) const
        {
            if (isSpeaker != o.isSpeaker)
                return isSpeaker;
            if (ownerId != o.ownerId)
                return ownerId < o.ownerId;
            return index < o.index;
        }
    };
    struct Input : Key
    {
    };
    struct Output : Key
    {
    };

    class Speaker
    {
    public:
        // Takes the next speaker id; copies keep it.
        explicit Speaker(std::vector<std::shared_ptr<const Radiator>> radiators = {});

        // Input n drives radiators[n].
        Input input(std::uint64_t n) const { return {{true, id, n}}; }

        // The field of radiator e at a point of the installation's frame: placed by the speaker's and the radiator's
        // transformations, through the radiator's internal filter, times both gains. std::out_of_range without
        // radiator e.
        std::vector<std::complex<double>> fieldVectorAt(const std::vector<double> &omegas, Point p,
                                                        std::size_t e) const;

        void setNormalizeGain(double dB);
        void setAmplifierGain(double dB);
        void setPosition(const Point &position);
        // Replaces the azimuth of the speaker's placement; tilt and roll stay.
        void setPhi(double phi);

        std::vector<std::shared_ptr<const Radiator>> radiators;
        std::uint64_t id;
        AffineTransformation transformation; // maps the installation's frame into the speaker's
        double amplifierGain = 1.0; // linear
        double normalizeGain = 1.0; // linear

        static std::atomic<std::uint64_t> idCounter;
    };

    class DSP
    {
    public:
        // Takes the next DSP id; copies keep it.
        DSP();

        Input input(std::uint64_t n) const { return {{false, id, n}}; }
        Output output(std::uint64_t n) const { return {{false, id, n}}; }

        // Every output is fed from input 0.
        std::vector<std::shared_ptr<const Filter>> inputFilters;
        std::vector<std::shared_ptr<const Filter>> outputFilters;
        std::uint64_t id;

        static std::atomic<std::uint64_t> idCounter;
    };

    // An input filter on the default grid without spectrum; speakers add coherently up to 250 Hz.
    AudioSystem();

    // The input filter plays a copy of the spectrum, so the system and its copies may outlive the one given. The level
    // is the RMS of the signal.
    void setInputSignal(const ExcitationSpectrum *spectrum, double level);

    // Sound pressure magnitude in Pa per angular frequency at a point.
    std::vector<double> absFieldAt(const std::vector<double> &omegas, const Point &p) const;
    // The same in dB re 20 uPa; a silent frequency gives -infinity.
    std::vector<double> dBVectorAt(const std::vector<double> &omegas, const Point &p) const;
    // One level in dB re 20 uPa for the band spanned by the ascending frequencies (at least two).
    double dBAtFreqBand(const std::vector<double> &omegas, const Point &p) const;
    // The band level of dBAtFreqBand from the pressure magnitudes at the band's angular frequencies.
    double bandLevelOf(const std::vector<double> &pressures, const std::vector<double> &omegas) const;
    // A pressure magnitude in Pa as dB re 20 uPa.
    static double levelOf(double pressure);

    // The whole chain that feeds an input, from the system input on.
    std::unique_ptr<SerialFilter> filterForInput(const Input &input) const;
    // Appends to chain the filters that feed input, walking the routing upstream. Throws std::out_of_range for a
    // connection to a missing DSP output or a DSP without input filter, std::runtime_error for a routing cycle.
    void recursivelyAddFiltersForInput(SerialFilter *chain, const Input &input) const;

    std::shared_ptr<ExcitationSpectrumFilter> inputSignalFilter;
    std::vector<Speaker> speakers;
    std::vector<DSP> dsps;
    std::map<Input, Output> connections; // for each connected input, the DSP output that feeds it
    double coherentThreshold; // rad/s; above it speakers add by power, at or below it by complex pressure

private:
    // The filters that feed input, in walking order (upstream).
    void collectChain(const Input &input, std::vector<const std::shared_ptr<const Filter> *> &chain) const;
};

} // namespace QelAlgo
