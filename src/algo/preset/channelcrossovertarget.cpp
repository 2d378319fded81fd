/*
 * Builds the target response of a channel from its crossover item and can adjust its magnitude so
 * that the channel and a neighbour together follow a plain band. Construction and the compensate
 * calls read the preset and store filter chains, with their biquad coefficients extracted where
 * possible. valueAt works from these stored chains alone: it evaluates the channel, then corrects
 * for the lower and the higher neighbour where they are set.
 */
#include "channelcrossovertarget.h"

#include "algo/preset/presetfilterbridge.h"
#include "algo/serialfilter.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QtGlobal>

#include <cmath>
#include <stdexcept>

namespace QelAlgo {

using namespace TuvTags;

namespace {

// An integer outside Critical to LinkwitzRiley logs a warning and falls back to Butterworth, so a
// target can still be built.
IirFilter::FilterChar castFilterChar(const TreeItem *characteristic)
{
    const int value = characteristic->binaryExportValue();
    if (value >= IirFilter::Critical && value <= IirFilter::LinkwitzRiley)
        return IirFilter::FilterChar(value);
    qWarning("Unknown filter type encountered: %d", value);
    return IirFilter::Butterworth;
}

// Both edges are stored as repeated children with the same tags: index 0 is the high pass, index 1
// the low pass.
CrossoverEdge readCrossoverEdge(const TreeItem *crossover, int edge)
{
    CrossoverEdge result;
    result.characteristic = castFilterChar(crossover->child(Characteristic, edge));
    result.frequency = crossover->child(Frequency, edge)->data().toDouble();
    result.order = crossover->child(Order, edge)->data().toInt();
    // Only the lower edge can be switched off; a missing flag keeps it on.
    result.active = edge == 1 || !crossover->getChildData(LowPassOnly).toBool();
    return result;
}

// The high pass of one crossover item (when it has one) followed by the low pass of another.
std::unique_ptr<SerialFilter> buildBandFilter(const TreeItem *highPass, const TreeItem *lowPass)
{
    const CrossoverEdge lower = readCrossoverEdge(highPass, 0);
    const CrossoverEdge upper = readCrossoverEdge(lowPass, 1);
    auto band = std::make_unique<SerialFilter>();
    if (lower.active)
        band->filters.push_back(std::make_shared<IirFilter>(lower.frequency, IirFilter::HighPass,
                                                            lower.characteristic, lower.order, SamplingMetaData()));
    if (upper.active)
        band->filters.push_back(std::make_shared<IirFilter>(upper.frequency, IirFilter::LowPass,
                                                            upper.characteristic, upper.order, SamplingMetaData()));
    return band;
}

// The channel's own edges followed by its active EQs in tree order.
std::unique_ptr<SerialFilter> buildChannelFilter(const DevicePreset *preset, const TreeItemAddress &address)
{
    const TreeItem *crossover = preset->itemForAddress(address);
    // The same item serves as both arguments, which gives this channel's own band.
    std::unique_ptr<SerialFilter> channel = buildBandFilter(crossover, crossover);
    const QList<TreeItem *> eqs = preset->itemsForAddress(TreeItemBatchAddress {address, Eq, TreeItemBatchAddress::Wildcard {}});
    for (const TreeItem *eq : eqs) {
        // An EQ without the flag is left out, since a missing child reads as false.
        if (eq->getChildData(Active).toBool())
            channel->filters.push_back(buildFilterFromItem(eq));
    }
    return channel;
}

// QPointer turns null when the preset is destroyed, so a late compensation throws here instead of
// following a dangling pointer.
const DevicePreset *requirePreset(const QPointer<const DevicePreset> &preset)
{
    if (!preset)
        throw std::logic_error("The preset of a crossover target is gone");
    return preset.data();
}

} // namespace

// Members are initialised in declaration order, so m_channelFilter must stay declared before
// m_channelSections, which is derived from it.
ChannelCrossoverTarget::ChannelCrossoverTarget(const DevicePreset *preset, const TreeItemAddress &address)
    : m_preset(preset)
    , m_address(address)
    , m_channelFilter(buildChannelFilter(preset, address))
    , m_channelSections(sectionsOf(*m_channelFilter))
{
}

// With this channel at 80 to 500 Hz and the neighbour at 500 to 3000 Hz, the common band runs from
// 80 to 3000 Hz.
void ChannelCrossoverTarget::compensateHigherNeighbour(const TreeItemAddress &neighbour, double weight)
{
    compensate(neighbour, weight, true);
}

void ChannelCrossoverTarget::compensateLowerNeighbour(const TreeItemAddress &neighbour, double weight)
{
    compensate(neighbour, weight, false);
}

// The neighbour's chain includes its active EQs, while the band consists of crossover edges only.
// The correction therefore also counters what the EQs do to the summed magnitude.
void ChannelCrossoverTarget::compensate(const TreeItemAddress &neighbour, double weight, bool higher)
{
    const DevicePreset *preset = requirePreset(m_preset);
    const TreeItem *other = preset->itemForAddress(neighbour);
    const TreeItem *own = preset->itemForAddress(m_address);
    // Everything is built before the side changes, so a failure leaves it as it was.
    std::shared_ptr<const Filter> neighbourFilter = buildChannelFilter(preset, neighbour);
    // The band runs from the lower channel's high pass to the higher channel's low pass.
    std::shared_ptr<const Filter> band = higher ? buildBandFilter(own, other) : buildBandFilter(other, own);
    std::shared_ptr<const Sections> neighbourSections = sectionsOf(*neighbourFilter);
    std::shared_ptr<const Sections> bandSections = sectionsOf(*band);
    // Only pointer moves and a plain assignment follow, so a side's filters, sections and weight
    // change together.
    if (higher) {
        m_higherNeighbourFilter = std::move(neighbourFilter);
        m_higherBandFilter = std::move(band);
        m_higherNeighbourSections = std::move(neighbourSections);
        m_higherBandSections = std::move(bandSections);
        m_higherWeight = weight;
    } else {
        m_lowerNeighbourFilter = std::move(neighbourFilter);
        m_lowerBandFilter = std::move(band);
        m_lowerNeighbourSections = std::move(neighbourSections);
        m_lowerBandSections = std::move(bandSections);
        m_lowerWeight = weight;
    }
}

// Null means that evaluate must ask the chain itself. An empty chain is different: it gives an
// empty list, whose product is 1.
std::shared_ptr<const ChannelCrossoverTarget::Sections> ChannelCrossoverTarget::sectionsOf(const Filter &chain)
{
    const auto *serial = dynamic_cast<const SerialFilter *>(&chain);
    if (!serial)
        return nullptr;
    auto sections = std::make_shared<Sections>();
    for (const auto &filter : serial->filters) {
        // valueAt computes its unit delays for the default sample rate, so the coefficients of a
        // filter on another rate would be evaluated at the wrong point.
        if (filter->samplingMetaData().sampleRate != SamplingMetaData::DefaultSampleRate)
            return nullptr;
        if (const auto *iir = dynamic_cast<const IirFilter *>(filter.get()))
            sections->push_back(iir->coeffs());
        else if (const auto *biquad = dynamic_cast<const BiquadFilter *>(filter.get()))
            sections->push_back({biquad->coeffs()});
        else
            return nullptr;
    }
    return sections;
}

std::complex<double> ChannelCrossoverTarget::evaluate(const Filter &chain, const Sections *sections, double omega,
                                                      const std::complex<double> &z1, const std::complex<double> &z2)
{
    if (!sections)
        return chain.valueAt(omega);
    // The same products, in the same order, as the chain's filters take them.
    std::complex<double> product(1.0, 0.0);
    for (const std::vector<BiquadFilter::Coeffs> &filter : *sections) {
        // Each filter gets its own subproduct because floating-point multiplication is not
        // associative; one running product over all sections could differ in the last bits.
        std::complex<double> response(1.0, 0.0);
        for (const BiquadFilter::Coeffs &section : filter)
            response *= BiquadFilter::transfer(section, z1, z2);
        product *= response;
    }
    return product;
}

// For |v| = 0.8, a neighbour of 0.4, a band of 1.0 and a weight of 0.5, m is (1.0 - 1.2) * 0.5 =
// -0.1 and the magnitude becomes 0.7. If the neighbour takes the other half, it drops to 0.3 and
// the two add up to 1.0.
std::complex<double> ChannelCrossoverTarget::corrected(const std::complex<double> &v, double neighbour, double band,
                                                       double weight)
{
    // The magnitude moves by m while the phase stays.
    const double m = (band - (std::abs(v) + neighbour)) * weight;
    const double phi = std::atan2(v.imag(), v.real());
    return v + m * std::complex<double>(std::cos(phi), std::sin(phi));
}

std::complex<double> ChannelCrossoverTarget::valueAt(double omega) const
{
    // One pair of delays serves up to five chain evaluations at this frequency.
    const auto [z1, z2] = BiquadFilter::unitDelays(omega, SamplingMetaData::DefaultSampleRate);
    std::complex<double> v = evaluate(*m_channelFilter, m_channelSections.get(), omega, z1, z2);
    if (m_lowerNeighbourFilter) {
        const double n = std::abs(evaluate(*m_lowerNeighbourFilter, m_lowerNeighbourSections.get(), omega, z1, z2));
        const double b = std::abs(evaluate(*m_lowerBandFilter, m_lowerBandSections.get(), omega, z1, z2));
        v = corrected(v, n, b, m_lowerWeight);
    }
    if (m_higherNeighbourFilter) {
        const double n = std::abs(evaluate(*m_higherNeighbourFilter, m_higherNeighbourSections.get(), omega, z1, z2));
        const double b = std::abs(evaluate(*m_higherBandFilter, m_higherBandSections.get(), omega, z1, z2));
        // This works on the value already corrected for the lower side, so swapping the two blocks
        // can change the result.
        v = corrected(v, n, b, m_higherWeight);
    }
    // A NaN in a neighbour or band magnitude makes the correction NaN and so reaches the real
    // part, where it is caught and replaced by silence.
    if (std::isnan(v.real()))
        return {0.0, 0.0};
    return v;
}

} // namespace QelAlgo
