/*
 * Supplies names, midband frequencies and sample frequencies for bands from the whole audio range
 * down to 1/24 octave. A band is addressed by its type and an index counted from the lowest band,
 * and the same index must mean the same band in the name tables, exactMidbandByIndex() and
 * frequencyBandVector(). Coarse bands take their names from fixed tables, finer ones from
 * nominalMidband(). The frequencies rest on an octave of 10^0.3, about 1.995, with 1 kHz as
 * reference.
 */
#include "dinfrequencyband.h"

#include <QObject>

#include <cmath>

namespace {

const QString broadbandName = QStringLiteral("20 Hz - 20 kHz");

} // namespace

const QStringList DinFrequencyBand::NominalOctave3Midbands = DinFrequencyBand::buildOctave3Midbands();
const QStringList DinFrequencyBand::NominalOctaveMidbands = DinFrequencyBand::buildOctaveMidbands();
const QStringList DinFrequencyBand::NominalThirdMidbands = DinFrequencyBand::buildThirdMidbands();
const QStringList DinFrequencyBand::BandTypeNames = DinFrequencyBand::buildBandTypeNames();

// The position in this and the next two tables is the band index. "1 kHz" stands at 1, 5 and 16,
// exactly where exactMidbandByIndex() gets a zero exponent, so an entry inserted in front would
// shift names against frequencies.
QStringList DinFrequencyBand::buildOctave3Midbands()
{
    return {QStringLiteral("125 Hz"), QStringLiteral("1 kHz"), QStringLiteral("8 kHz")};
}

QStringList DinFrequencyBand::buildOctaveMidbands()
{
    return {QStringLiteral("31.5 Hz"), QStringLiteral("63 Hz"), QStringLiteral("125 Hz"), QStringLiteral("250 Hz"),
            QStringLiteral("500 Hz"),  QStringLiteral("1 kHz"), QStringLiteral("2 kHz"),   QStringLiteral("4 kHz"),
            QStringLiteral("8 kHz"),   QStringLiteral("16 kHz")};
}

QStringList DinFrequencyBand::buildThirdMidbands()
{
    return {QStringLiteral("25 Hz"),    QStringLiteral("31.5 Hz"),  QStringLiteral("40 Hz"),   QStringLiteral("50 Hz"),
            QStringLiteral("63 Hz"),    QStringLiteral("80 Hz"),    QStringLiteral("100 Hz"),  QStringLiteral("125 Hz"),
            QStringLiteral("160 Hz"),   QStringLiteral("200 Hz"),   QStringLiteral("250 Hz"),  QStringLiteral("315 Hz"),
            QStringLiteral("400 Hz"),   QStringLiteral("500 Hz"),   QStringLiteral("630 Hz"),  QStringLiteral("800 Hz"),
            QStringLiteral("1 kHz"),    QStringLiteral("1.25 kHz"), QStringLiteral("1.6 kHz"), QStringLiteral("2 kHz"),
            QStringLiteral("2.5 kHz"),  QStringLiteral("3.15 kHz"), QStringLiteral("4 kHz"),   QStringLiteral("5 kHz"),
            QStringLiteral("6.3 kHz"),  QStringLiteral("8 kHz"),    QStringLiteral("10 kHz"),  QStringLiteral("12.5 kHz"),
            QStringLiteral("16 kHz"),   QStringLiteral("20 kHz")};
}

QStringList DinFrequencyBand::buildBandTypeNames()
{
    return {QObject::tr("broadband"),  QObject::tr("3 octaves"),   QObject::tr("octave"),     QObject::tr("third"),
            QObject::tr("1/6 octave"), QObject::tr("1/12 octave"), QObject::tr("1/24 octave")};
}

int DinFrequencyBand::nAvailableBands(BandType type)
{
    switch (type) {
    case Broadband:
        return 1;
    case Octave3:
        return NominalOctave3Midbands.size();
    case Octave:
        return NominalOctaveMidbands.size();
    case Third:
        // Counted from the enum limits, while the names come from NominalThirdMidbands; the two
        // have to be changed together.
        return Third_End - Third_Start;
    case Octave1_6:
        return Octave1_6End - Octave1_6Start;
    case Octave1_12:
        return Octave1_12End - Octave1_12Start;
    case Octave1_24:
        return Octave1_24End - Octave1_24Start;
    }
    return 0;
}

// The enum value serves as list index, so buildBandTypeNames() must keep the order of BandType.
QString DinFrequencyBand::bandTypeName(BandType type)
{
    return BandTypeNames.at(type);
}

QStringList DinFrequencyBand::bandNamesForBandType(BandType type)
{
    switch (type) {
    case Broadband:
        return {broadbandName};
    case Octave3:
        return NominalOctave3Midbands;
    case Octave:
        return NominalOctaveMidbands;
    case Third:
        return NominalThirdMidbands;
    case Octave1_6:
    case Octave1_12:
    case Octave1_24: {
        QStringList names;
        const int n = nAvailableBands(type);
        names.reserve(n);
        for (int index = 0; index < n; ++index)
            names.append(frequencyBandName(type, index));
        return names;
    }
    }
    return {};
}

// For the table types the index must lie within the table. The finer types add their start
// constant, which turns the index into a band number relative to 1 kHz.
QString DinFrequencyBand::frequencyBandName(BandType type, int index)
{
    switch (type) {
    case Broadband:
        return broadbandName;
    case Octave3:
        return NominalOctave3Midbands.at(index);
    case Octave:
        return NominalOctaveMidbands.at(index);
    case Third:
        return NominalThirdMidbands.at(index);
    case Octave1_6:
        return nominalMidband(index + Octave1_6Start, 6);
    case Octave1_12:
        return nominalMidband(index + Octave1_12Start, 12);
    case Octave1_24:
        return nominalMidband(index + Octave1_24Start, 24);
    }
    return {};
}

// x counts bands from 1 kHz and b is the number of bands per octave. For even b, 1 kHz is the edge
// between bands -1 and 0, hence the half-band offset of 2x + 1.
QString DinFrequencyBand::nominalMidband(int x, int b)
{
    const double exponent = b % 2 != 0 ? x * 0.3 / b : (2 * x + 1) * 0.3 / (2 * b);
    const double v = std::pow(10.0, exponent) * 1000.0;
    const int digits = static_cast<int>(std::floor(std::log10(v))) + 1;
    const int leading = static_cast<int>(v / std::pow(10.0, digits - 1));
    // A leading digit above 4 keeps two significant digits, otherwise three. With b = 6, x = 0
    // gives 1059.25 and the name "1060 Hz", while x = -6 gives 530.9 and "530 Hz".
    const int significant = leading > 4 ? 2 : 3;
    const double g = std::pow(10.0, digits - significant);
    return QString::number(std::round(v / g) * g, 'g', 6) + QStringLiteral(" Hz");
}

// Unrounded counterpart of the names, with -1 for an unknown type. In the finer types the factor
// of the exponent is always odd, so no midband falls on 1 kHz: sixth-octave index 31 gives about
// 944 Hz and index 32 about 1059 Hz.
double DinFrequencyBand::exactMidbandByIndex(BandType type, int index)
{
    double e = 0.0;
    switch (type) {
    case Broadband:
        return 2000.0;
    case Octave3:
        e = (3 * index - 3) * 0.3;
        break;
    case Octave:
        e = (index - 5) * 0.3;
        break;
    case Third:
        e = (index - 16) * 0.3 / 3;
        break;
    case Octave1_6:
        e = (2 * index - 63) * 0.3 / 12;
        break;
    case Octave1_12:
        e = (2 * index - 129) * 0.3 / 24;
        break;
    case Octave1_24:
        e = (2 * index - 261) * 0.3 / 48;
        break;
    default:
        return -1.0;
    }
    return std::pow(10.0, e) * 1000.0;
}

// Built once on first use and shared by all bands. Neighbouring points are 10^0.0125 apart, 24
// steps to the octave: entry 0 is about 22.4 Hz, entry 132 is 1 kHz and entry 240 about 22.4 kHz.
const QVector<double> &DinFrequencyBand::grid()
{
    static const QVector<double> frequencies = [] {
        QVector<double> f(241);
        for (int i = 0; i < f.size(); ++i)
            f[i] = std::pow(10.0, (2 * i - 263) * 0.3 / 48) * 1000 * 0.9857119009006162;
        return f;
    }();
    return frequencies;
}

// Cuts the band out of grid(), both edges included. Each count is one more than the step between
// bands, so neighbours share their border point. Octave index 5 takes entries 120 to 144, about
// 708 to 1413 Hz, with 1 kHz in the middle at 132.
QVector<double> DinFrequencyBand::frequencyBandVector(BandType type, int index)
{
    int start = 0;
    int count = 0;
    switch (type) {
    case Broadband:
        count = 241;
        break;
    case Octave3:
        start = 72 * index + 24;
        count = 73;
        break;
    case Octave:
        start = 24 * index;
        count = 25;
        break;
    case Third:
        start = 8 * index;
        count = 9;
        break;
    case Octave1_6:
        start = 4 * index + 4;
        count = 5;
        break;
    case Octave1_12:
        start = 2 * index + 2;
        count = 3;
        break;
    case Octave1_24:
        start = index + 1;
        count = 2;
        break;
    default:
        return {};
    }
    // The index is not checked; mid() returns fewer points or none when the range runs past the
    // end of the grid.
    return grid().mid(start, count);
}
