/*
 * Puts one built-in entry in front of the stored measurement rows and passes everything else to
 * the base class. Calls by row shift by one: row 3 here is row 2 of the base. Calls by id need no
 * shift, because id 0 is answered here and any other id goes on unchanged.
 */
#include "defaultflatmeasurementlistmodel.h"

#include "modelgui/palette.h"
#include "modelgui/qelgui.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

const QColor WeakFontColorOnDark = QColor::fromHsv(37, 5, 150);

} // namespace

DefaultFlatMeasurementListModel::DefaultFlatMeasurementListModel(const QString &tableName, const QSqlDatabase &db,
                                                                 QObject *parent)
    : MeasurementListModel(tableName, db, parent)
{
}

int DefaultFlatMeasurementListModel::rowCount(const QModelIndex &parent) const
{
    // An empty table still gives one row, the flat entry.
    return MeasurementListModel::rowCount(parent) + 1;
}

QVariant DefaultFlatMeasurementListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index goes to the base as it is, since it has no row to shift.
    if (!index.isValid() || index.row() > 0)
        return MeasurementListModel::data(
            index.isValid() ? MeasurementListModel::index(index.row() - 1, index.column()) : index, role);
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 1 ? QVariant(tr("Flat, 94 dB")) : QVariant(0);
    case Qt::ForegroundRole:
        // The entry is dimmed on the list's base, the desktop's: the dark grey would vanish on a dark one.
        if (QelGui::isDark(QGuiApplication::palette().color(QPalette::Base)))
            return WeakFontColorOnDark;
        return Palette::WeakFontColor;
    default:
        return QVariant();
    }
}

QelAlgo::ComplexCurve DefaultFlatMeasurementListModel::flatCurve()
{
    const QelAlgo::SamplingMetaData meta;
    // 1 Pa against the usual reference of 20 µPa is 20·log10(50000), about 94 dB. The imaginary
    // part of 0 gives zero phase.
    return {QelAlgo::ComplexFloatVector(int(meta.nSamples()), std::complex<float>(1.0f, 0.0f)), meta};
}

QelAlgo::ComplexCurve DefaultFlatMeasurementListModel::curveForId(int id) const
{
    return id == 0 ? flatCurve() : MeasurementListModel::curveForId(id);
}

QString DefaultFlatMeasurementListModel::curveProblem(int id) const
{
    return id == 0 ? QString() : MeasurementListModel::curveProblem(id);
}

double DefaultFlatMeasurementListModel::computedDelayForId(int id) const
{
    return id == 0 ? 0.0 : MeasurementListModel::computedDelayForId(id);
}

double DefaultFlatMeasurementListModel::measurementVoltageForId(int id) const
{
    return id == 0 ? 0.0 : MeasurementListModel::measurementVoltageForId(id);
}
