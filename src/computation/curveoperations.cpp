#include "curveoperations.h"

#include "algo/preset/presetfilterbridge.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QDebug>

#include <cmath>
#include <exception>
#include <memory>

using namespace TuvTags;

namespace {

// "/device[0]/output[1]/eq[2]", for messages.
QString itemPath(const TreeItem *item)
{
    QString path;
    for (; item && item->parent(); item = item->parent())
        path.prepend(QStringLiteral("/%1[%2]").arg(item->xmlTag()).arg(item->position()));
    return path;
}

// None, with a warning, when the row's settings make no filter (a missing child, an order the characteristic
// does not have).
std::unique_ptr<QelAlgo::Filter> rowFilter(const TreeItem *row)
{
    QString reason;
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

template<typename T>
void multiplyByRows(QVector<std::complex<T>> &values, const QVector<double> &frequencies,
                    const QList<TreeItem *> &items)
{
    const int n = std::min(values.size(), frequencies.size());
    for (const TreeItem *row : items) {
        if (!row->getChildData(Active).toBool())
            continue;
        const std::unique_ptr<QelAlgo::Filter> filter = rowFilter(row);
        if (!filter)
            continue;
        for (int k = 0; k < n; ++k) {
            const std::complex<double> product
                = std::complex<double>(values[k]) * filter->valueAt(2 * M_PI * frequencies[k]);
            values[k] = std::complex<T>(product);
        }
    }
}

double linearGain(const TreeItem *item)
{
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
    if (!preset || address.isEmpty() || !preset->hasAddress(address))
        return nullptr;
    return preset->itemForAddress(address);
}

QList<TreeItem *> childRows(const TreeItem *item, const QString &tag)
{
    return item ? item->childrenByXmlTag(tag) : QList<TreeItem *>();
}
