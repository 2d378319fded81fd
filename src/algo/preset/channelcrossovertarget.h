#pragma once

#include "algo/biquadfilter.h"
#include "algo/crossovertarget.h"
#include "algo/iirfilter.h"
#include "preset/treeitemaddress.h"

#include <QPointer>

#include <memory>
#include <vector>

class DevicePreset;

namespace QelAlgo {

class Filter;

// What one edge of a crossover item contributes to a channel's target.
struct CrossoverEdge
{
    bool active = true;
    double frequency = 0.0;
    IirFilter::FilterChar characteristic = IirFilter::Butterworth;
    int order = 0;
};

// The FIR design target of one output channel: the high- and low-pass edges and the active EQs of its
// "crossover-fir" item, optionally corrected for the overlap with a locked neighbouring channel. A snapshot: it
// reads the preset only while it is constructed and compensated, so a target (or a copy, which shares the immutable
// filters) may be evaluated on any thread, also after the preset has changed or gone.
class ChannelCrossoverTarget : public CrossoverTarget
{
public:
    // Throws ChildNotFoundError when the address names no crossover item with both edges.
    ChannelCrossoverTarget(const DevicePreset *preset, const TreeItemAddress &address);
    ChannelCrossoverTarget(const ChannelCrossoverTarget &) = default;
    ChannelCrossoverTarget &operator=(const ChannelCrossoverTarget &) = default;
    ~ChannelCrossoverTarget() = default;

    // The neighbour's crossover item is given by its address; the weight is this channel's share of the correction
    // across the common crossover. A second call replaces the side's earlier correction; a failing one (an error of
    // the preset model) leaves it.
    void compensateHigherNeighbour(const TreeItemAddress &neighbour, double weight);
    void compensateLowerNeighbour(const TreeItemAddress &neighbour, double weight);

    std::complex<double> valueAt(double omega) const override;

    const TreeItemAddress &address() const { return m_address; }
    const Filter &channelFilter() const { return *m_channelFilter; }

private:
    // A chain's biquad sections grouped by the filter they belong to, evaluated with one pair of unit delays per
    // frequency. Grouping keeps the products in the order the chain's own evaluation takes.
    using Sections = std::vector<std::vector<BiquadFilter::Coeffs>>;

    void compensate(const TreeItemAddress &neighbour, double weight, bool higher);
    // None when a filter of the chain is no biquad or IIR filter on the default grid; the chain is then evaluated
    // through the filter itself.
    static std::shared_ptr<const Sections> sectionsOf(const Filter &chain);
    static std::complex<double> evaluate(const Filter &chain, const Sections *sections, double omega,
                                         const std::complex<double> &z1, const std::complex<double> &z2);
    static std::complex<double> corrected(const std::complex<double> &v, double neighbour, double band,
                                          double weight);

    QPointer<const DevicePreset> m_preset;
    TreeItemAddress m_address;
    std::shared_ptr<const Filter> m_channelFilter;
    std::shared_ptr<const Filter> m_higherNeighbourFilter;
    std::shared_ptr<const Filter> m_lowerNeighbourFilter;
    std::shared_ptr<const Filter> m_higherBandFilter;
    std::shared_ptr<const Filter> m_lowerBandFilter;
    double m_higherWeight = 0.0;
    double m_lowerWeight = 0.0;

    std::shared_ptr<const Sections> m_channelSections;
    std::shared_ptr<const Sections> m_higherNeighbourSections;
    std::shared_ptr<const Sections> m_lowerNeighbourSections;
    std::shared_ptr<const Sections> m_higherBandSections;
    std::shared_ptr<const Sections> m_lowerBandSections;
};

} // namespace QelAlgo
