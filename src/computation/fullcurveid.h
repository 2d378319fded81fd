#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace Zub {

// What a computed curve is.
enum CurvesId : qint32 {
    Measurement = 0,
    PreFir = 1,
    Iir = 2,
    Fir = 3,
    Net = 4,
    NetFilter = 5,
    Sum = 6,
    Extra = 7,
    MasterEq = 8,
    RoomEq = 9,
    Crossover = 10,
    NoCurve = 11, // the kind of an id that names no curve
};

} // namespace Zub

// Names one curve: its kind, whether it belongs to an input or an output of the preset, and the channel index.
struct FullCurveId
{
    enum Side : qint32 {
        Input = 0,
        Output = 1,
    };

    FullCurveId() = default;
    FullCurveId(Zub::CurvesId kind, qint32 side, qint32 index)
        : kind(kind)
        , side(side)
        , index(index)
    {
    }

    // "FullCurveId(Fir, Output, 2)"; kinds beyond Sum and unknown sides print as numbers.
    QString toString() const;

    bool operator==(const FullCurveId &o) const { return kind == o.kind && side == o.side && index == o.index; }
    bool operator!=(const FullCurveId &o) const { return !(*this == o); }

    // Registers the type under "FullCurveId" for queued connections (once).
    static int metaTypeId();

    Zub::CurvesId kind = Zub::NoCurve;
    qint32 side = Input;
    qint32 index = -1;
};

uint qHash(const FullCurveId &id, uint seed = 0) noexcept;

Q_DECLARE_METATYPE(FullCurveId)

namespace Zub {

// The translated legend text of the id's kind; empty for kinds without one.
QString legendName(const FullCurveId &id);
// The stem of the id's export file name followed by "_by_input" or "_by_output"; the index never enters it.
QString filePrefix(const FullCurveId &id);
// Filter responses, shown as gains relative to 1 rather than sound-pressure levels.
bool isRelativeAmplitude(const FullCurveId &id);
// The total and sum curves, which the phase plot processes further.
bool isProcessedCurve(const FullCurveId &id);

} // namespace Zub
