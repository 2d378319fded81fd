/*
 * Computes a pure filter response by starting from 1 at each frequency and letting
 * applyItemFilters work the selected rows into it. The kind given at construction decides in
 * selectedRows which rows count. actuallyCompute uses the fixed frequency list m_grid in double
 * precision and keeps the result, while resultCustomCurve computes afresh in single precision on
 * the caller's grid.
 */
#include "iircurvecalculator.h"

#include "computation/curveoperations.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

using namespace TuvTags;

IirCurveCalculator::IirCurveCalculator(const QVector<double> &grid, DevicePreset *preset,
                                       const TreeItemAddress &address, Zub::CurvesId kind)
    : CurveCalculatorBase(FullCurveId(kind, address.lastTag() == Output ? FullCurveId::Output : FullCurveId::Input,
                                      address.lastIndex()),
                          preset)
    , m_preset(preset)
    , m_address(address)
    , m_grid(grid)
{
    watchedAddresses << address;
}

QList<TreeItem *> IirCurveCalculator::selectedRows() const
{
    const TreeItem *item = itemIfPresent(m_preset, m_address);
    const QList<TreeItem *> eqs = childRows(item, Eq);
    if (id().kind == Zub::Iir)
        return eqs + childRows(item, Filter);
    // For MasterEq this is false and keeps the rows whose IsSpecial is false; RoomEq gets the
    // complement.
    const bool special = id().kind != Zub::MasterEq;
    QList<TreeItem *> rows;
    for (TreeItem *eq : eqs) {
        if (eq->getChildData(IsSpecial).toBool() == special)
            rows << eq;
    }
    return rows;
}

QelAlgo::ComplexCurve IirCurveCalculator::resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const
{
    const QVector<double> frequencies = binFrequencies(grid);
    QelAlgo::ComplexCurve curve {QelAlgo::ComplexFloatVector(frequencies.size(), std::complex<float>(1.0f)), grid};
    applyItemFilters(curve.first, frequencies, selectedRows());
    return curve;
}

void IirCurveCalculator::actuallyCompute()
{
    // With no rows selected the curve stays at 1, which is 0 dB.
    QVector<std::complex<double>> values(m_grid.size(), std::complex<double>(1.0));
    applyItemFilters(values, m_grid, selectedRows());
    m_result = {values, m_grid};
    notifyComputationFinished();
}
