/*
 * Multiplies curve values in place by what preset items describe: filter responses, gain, delay
 * and polarity. Active rows are first turned into filters, and one that cannot be built drops out;
 * the rest are applied in turn, either with delays shared per frequency or through each filter's
 * own valueAt. The float and double overloads lead into the same templates, which multiply in
 * double and round to the element type.
 */
#include "curveoperations.h"

#include "algo/biquadfilter.h"
#include "algo/iirfilter.h"
#include "algo/preset/presetfilterbridge.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QDebug>

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

using namespace TuvTags;

namespace {

// "/device[0]/output[1]/eq[2]", for messages.
QString itemPath(const TreeItem *item)
{
    QString path;
    // Stops at the item without a parent, so the root does not appear in the path; a null item
    // gives an empty one.
    for (; item && item->parent(); item = item->parent())
        path.prepend(QStringLiteral("/%1[%2]").arg(item->xmlTag()).arg(item->position()));
    return path;
}

// None, with a warning, when the row's settings make no filter (a missing child, an order the characteristic
// does not have).
std::unique_ptr<QelAlgo::Filter> rowFilter(const TreeItem *row)
{
    QString reason;
    // A standard exception and a plain string both end as a warning and a null filter, so one bad
    // row does not stop the others. Anything else thrown reaches the caller.
    try {
        return QelAlgo::buildFilterFromItem(row);
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (const char *text) {
        reason = QString::fromLatin1(text);
    }
    qWarning().noquote() << "Skipping the filter row" << itemPath(row) << "that builds no filter:" << reason;
    return nullptr;
}

// A row's filter with its second-order sections when it has them, so that every row of a call can share the unit
// delays of a frequency.
struct RowFilter
{
    std::unique_ptr<QelAlgo::Filter> filter;
    std::vector<QelAlgo::BiquadFilter::Coeffs> sections;
    // Set only for the two filter types whose sections can be read; one row without it sends the
    // whole call down the valueAt path.
    bool sectioned = false;
};

RowFilter sectionedRow(std::unique_ptr<QelAlgo::Filter> filter)
{
    RowFilter row;
    if (const auto *iir = dynamic_cast<const QelAlgo::IirFilter *>(filter.get())) {
        row.sections = iir->coeffs();
        row.sectioned = true;
    } else if (const auto *biquad = dynamic_cast<const QelAlgo::BiquadFilter *>(filter.get())) {
        row.sections = {biquad->coeffs()};
        row.sectioned = true;
    }
    // Moved last, because the casts above read through this pointer and the sections are copied
    // from it.
    row.filter = std::move(filter);
    return row;
}

template<typename T>
void multiplyByRows(QVector<std::complex<T>> &values, const QVector<double> &frequencies,
                    const QList<TreeItem *> &items)
{
    const int n = std::min(values.size(), frequencies.size());
    std::vector<RowFilter> rows;
    bool shared = true;
    for (const TreeItem *row : items) {
        if (!row->getChildData(Active).toBool())
            continue;
        std::unique_ptr<QelAlgo::Filter> filter = rowFilter(row);
        if (!filter)
            continue;
        rows.push_back(sectionedRow(std::move(filter)));
        // The unit delays depend on the sample rate, so sharing them needs the same rate in every
        // row. The new row is already in the list, so the first compares with itself.
        shared = shared && rows.back().sectioned
                 && rows.back().filter->samplingMetaData().sampleRate == rows.front().filter->samplingMetaData().sampleRate;
    }
    if (rows.empty())
        return;
    // The same products in the same order as each row's valueAt, with the unit delays computed once per frequency.
    if (shared) {
        const double rate = rows.front().filter->samplingMetaData().sampleRate;
        for (int k = 0; k < n; ++k) {
            const auto [z1, z2] = QelAlgo::BiquadFilter::unitDelays(2 * M_PI * frequencies[k], rate);
            std::complex<T> v = values[k];
            for (const RowFilter &row : rows) {
                std::complex<double> response(1.0, 0.0);
                for (const QelAlgo::BiquadFilter::Coeffs &section : row.sections)
                    response *= QelAlgo::BiquadFilter::transfer(section, z1, z2);
                // Rounded to T after each row and not once at the end, as the loop below does by
                // storing into values.
                v = std::complex<T>(std::complex<double>(v) * response);
            }
            values[k] = v;
        }
        return;
    }
    for (const RowFilter &row : rows) {
        for (int k = 0; k < n; ++k) {
            const std::complex<double> product
                = std::complex<double>(values[k]) * row.filter->valueAt(2 * M_PI * frequencies[k]);
            values[k] = std::complex<T>(product);
        }
    }
}

double linearGain(const TreeItem *item)
{
    // Decibels of amplitude: 20 dB gives 10, -20 dB gives 0.1 and 0 dB gives 1.
    return std::pow(10.0, item->getChildData(Gain).toDouble() / 20.0);
}

double polarity(const TreeItem *item)
{
    return item->getChildData(PhaseInversion).toBool() ? -1.0 : 1.0;
}

template<typename T> void scale(QVector<std::complex<T>> &values, const TreeItem *item)
{
    const double factor = polarity(item) * linearGain(item);
    for (std::complex<T> &v : values)
        v = std::complex<T>(std::complex<double>(v) * factor);
}

} // namespace

QVector<double> binFrequencies(const QelAlgo::SamplingMetaData &grid)
{
    QVector<double> frequencies(int(grid.nSamples()));
    // The grid's step is angular, hence the division: a step of 20π rad/s puts bin 3 at 30 Hz, and
    // bin 0 is 0 Hz.
    for (int k = 0; k < frequencies.size(); ++k)
        frequencies[k] = k * grid.omegaStep / (2 * M_PI);
    return frequencies;
}

void applyItemFilters(QVector<std::complex<float>> &values, const QVector<double> &frequencies,
                      const QList<TreeItem *> &items)
{
    multiplyByRows(values, frequencies, items);
}

void applyItemFilters(QVector<std::complex<double>> &values, const QVector<double> &frequencies,
                      const QList<TreeItem *> &items)
{
    multiplyByRows(values, frequencies, items);
}

void applyGainDelayPolarity(QVector<std::complex<float>> &values, const QVector<double> &frequencies,
                            const TreeItem *item)
{
    const double tau = item->hasChild(Delay) ? item->getChildData(Delay).toDouble() / 48000.0 : 0.0;
    const double g = item->hasChild(Gain) ? linearGain(item) : 1.0;
    const double p = polarity(item);
    const int n = std::min(values.size(), frequencies.size());
    for (int k = 0; k < n; ++k) {
        // The negative angle makes a positive delay lag. A delay of 48 samples is 1 ms, which at
        // 500 Hz turns the phase by -π, so the factor becomes -g before polarity.
        const std::complex<double> factor = p * std::polar(g, -2 * M_PI * frequencies[k] * tau);
        values[k] = std::complex<float>(std::complex<double>(values[k]) * factor);
    }
}

void applyGainAndPolarity(QVector<std::complex<float>> &values, const TreeItem *item)
{
    scale(values, item);
}

void applyGainAndPolarity(QVector<std::complex<double>> &values, const TreeItem *item)
{
    scale(values, item);
}

TreeItem *itemIfPresent(const DevicePreset *preset, const TreeItemAddress &address)
{
    // Presence is asked before the lookup, so an address whose item was dropped gives null here.
    if (!preset || address.isEmpty() || !preset->hasAddress(address))
        return nullptr;
    return preset->itemForAddress(address);
}

QList<TreeItem *> childRows(const TreeItem *item, const QString &tag)
{
    // Accepts null so that the outcome of itemIfPresent can be passed on unchecked.
    return item ? item->childrenByXmlTag(tag) : QList<TreeItem *>();
}
