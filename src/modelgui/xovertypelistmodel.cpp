/*
 * Offers the crossover types as a list whose row numbers are the type numbers, and disables the
 * rows that a device without IIR filters cannot run.
 */
#include "modelgui/xovertypelistmodel.h"

namespace {

constexpr int FirWithoutCompensation = 1;
constexpr int FirWithCompensation = 2;
constexpr int Custom = 4;

} // namespace

XoverTypeListModel::XoverTypeListModel(QObject *parent)
    : QStringListModel(parent)
{
    // The order is fixed: flags() passes the row on as the type, so the two FIR entries must stay
    // at rows 1 and 2.
    setStringList({QObject::tr("Off"), QObject::tr("FIR (no speaker compensation)"),
                   QObject::tr("FIR (with speaker compensation)"), QObject::tr("IIR"), QObject::tr("Custom")});
}

void XoverTypeListModel::setDeviceHasIirFilters(bool hasIirFilters)
{
    m_deviceHasIirFilters = hasIirFilters;
}

bool XoverTypeListModel::isXoverTypeAllowed(int type) const
{
    return m_deviceHasIirFilters || type == FirWithoutCompensation || type == FirWithCompensation;
}

int XoverTypeListModel::fallbackXoverType() const
{
    // Both results pass isXoverTypeAllowed() for the same device.
    return m_deviceHasIirFilters ? Custom : FirWithoutCompensation;
}

Qt::ItemFlags XoverTypeListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QStringListModel::flags(index);
    if (!isXoverTypeAllowed(index.row()))
        flags &= ~Qt::ItemIsEnabled;
    return flags;
}
