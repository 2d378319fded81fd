/*
 * Derives from a curve id its debug text, hash, translated legend, export file stem and groupings
 * by kind. Both name tables are indexed by the numeric value of Zub::CurvesId, so their order has
 * to follow the enum. The enum runs on past the end of both tables, hence the range check before
 * each lookup.
 */
#include "fullcurveid.h"

#include <QCoreApplication>

namespace {

const char *const KindNames[] = {"Measurement", "PreFir", "Iir", "Fir", "Net", "NetFilter", "Sum"};

// Indexed by kind; null where a kind has no legend.
const char *const LegendTexts[] = {
    QT_TRANSLATE_NOOP("QObject", "Measurement"),
    nullptr,
    QT_TRANSLATE_NOOP("QObject", "IIR + Ch. EQ"),
    QT_TRANSLATE_NOOP("QObject", "FIR + Delay"),
    QT_TRANSLATE_NOOP("QObject", "Total"),
    QT_TRANSLATE_NOOP("QObject", "Total Filter"),
    QT_TRANSLATE_NOOP("QObject", "Total (w/o EQ)"),
    nullptr,
    QT_TRANSLATE_NOOP("QObject", "Master EQ"),
    QT_TRANSLATE_NOOP("QObject", "Room EQ"),
};

bool isKind(const FullCurveId &id, std::initializer_list<Zub::CurvesId> kinds)
{
    for (Zub::CurvesId kind : kinds) {
        if (id.kind == kind)
            return true;
    }
    return false;
}

} // namespace

QString FullCurveId::toString() const
{
    const int k = kind;
    const QString kindText = k >= 0 && k < int(std::size(KindNames)) ? QLatin1String(KindNames[k]) : QString::number(k);
    const QString sideText = side == Input ? QStringLiteral("Input")
        : side == Output                   ? QStringLiteral("Output")
                                           : QString::number(side);
    return QStringLiteral("FullCurveId(%1, %2, %3)").arg(kindText).arg(sideText).arg(index);
}

int FullCurveId::metaTypeId()
{
    static const int id = qRegisterMetaType<FullCurveId>("FullCurveId");
    return id;
}

uint qHash(const FullCurveId &id, uint seed) noexcept
{
    // With seed 0, (Fir, Output, 2) gives 3 ^ (2 + 10) = 15. Different ids may collide, as input
    // index 10 does with output index 0 of the same kind; operator== then tells them apart.
    return uint(id.kind) ^ seed ^ (uint(id.index) + 10u * uint(id.side));
}

namespace Zub {

QString legendName(const FullCurveId &id)
{
    const int k = id.kind;
    // Crossover (10) and NoCurve (11) lie past the last entry, RoomEq (9).
    if (k < 0 || k >= int(std::size(LegendTexts)) || !LegendTexts[k])
        return QString();
    // The context has to equal the one in the table's QT_TRANSLATE_NOOP marks, or the translation
    // is not found.
    return QCoreApplication::translate("QObject", LegendTexts[k]);
}

QString filePrefix(const FullCurveId &id)
{
    const bool input = id.side == FullCurveId::Input;
    QString stem;
    switch (id.kind) {
    case Iir:
        stem = input ? QStringLiteral("master_eq") : QStringLiteral("iir_pre_fir_eq");
        break;
    case Fir:
        stem = QStringLiteral("fir");
        break;
    case Net:
        stem = QStringLiteral("total");
        break;
    case NetFilter:
        stem = QStringLiteral("total_filter");
        break;
    case Sum:
        stem = QStringLiteral("total_without_master_eq");
        break;
    // Other kinds keep an empty stem: PreFir on an output yields just "_by_output".
    default:
        break;
    }
    return stem + (input ? QStringLiteral("_by_input") : QStringLiteral("_by_output"));
}

bool isRelativeAmplitude(const FullCurveId &id)
{
    return isKind(id, {Iir, Fir, NetFilter, MasterEq, RoomEq});
}

bool isProcessedCurve(const FullCurveId &id)
{
    return isKind(id, {Net, Sum});
}

} // namespace Zub
