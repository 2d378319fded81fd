#pragma once

#include "algo/samplingmetadata.h"

#include <QList>
#include <QString>
#include <QVector>

#include <complex>

class DevicePreset;
class TreeItem;
class TreeItemAddress;

// What the curve calculators multiply curves by: the responses of filter rows ("eq" and "filter" items) and the
// gain, delay and polarity of an input or output item. Only as many values as there are frequencies (Hz) are
// touched. Stateless; the items are read, never changed.

// The frequency of every bin of the grid in Hz.
QVector<double> binFrequencies(const QelAlgo::SamplingMetaData &grid);

// Multiplies by the response of every row whose "active" child reads true, in list order. A row whose filter
// cannot be built is skipped with a warning that names it.
void applyItemFilters(QVector<std::complex<float>> &values, const QVector<double> &frequencies,
                      const QList<TreeItem *> &items);
void applyItemFilters(QVector<std::complex<double>> &values, const QVector<double> &frequencies,
                      const QList<TreeItem *> &items);

// Multiplies by the item's "gain" (dB), "delay" (samples at 48000 Hz) and "phase-inversion"; a missing child
// changes nothing.
void applyGainDelayPolarity(QVector<std::complex<float>> &values, const QVector<double> &frequencies,
                            const TreeItem *item);

// Multiplies every value by the item's gain and polarity, without its delay.
void applyGainAndPolarity(QVector<std::complex<float>> &values, const TreeItem *item);
void applyGainAndPolarity(QVector<std::complex<double>> &values, const TreeItem *item);

// The item at the address, or none when there is no preset or the item is gone. Calculators keep addresses and
// resolve them at every computation, because the preset may drop items before the graph is rebuilt.
TreeItem *itemIfPresent(const DevicePreset *preset, const TreeItemAddress &address);
// The item's children with the tag, in child order; none without an item.
QList<TreeItem *> childRows(const TreeItem *item, const QString &tag);
