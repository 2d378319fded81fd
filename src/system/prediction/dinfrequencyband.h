#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The fractional-octave band catalogue (base-ten system, 1000 Hz reference). The band type values are stored as
// selector indices and item data, so they are fixed.
class DinFrequencyBand
{
public:
    // Fixed underlying type: a band type made from any number is a value of the type, so one that names no type
    // has no bands instead of undefined behaviour.
    enum BandType : int {
        Broadband = 0,
        Octave3 = 1,
        Octave = 2,
        Third = 3,
        Octave1_6 = 4,
        Octave1_12 = 5,
        Octave1_24 = 6,
    };

    // Relative band numbers (bands from the one at 1000 Hz) of the computed types; the ends are exclusive.
    static constexpr int Third_Start = -16;
    static constexpr int Third_End = 14;
    static constexpr int Octave1_6Start = -32;
    static constexpr int Octave1_6End = 27;
    static constexpr int Octave1_12Start = -65;
    static constexpr int Octave1_12End = 54;
    static constexpr int Octave1_24Start = -131;
    static constexpr int Octave1_24End = 108;

    DinFrequencyBand() = delete;

    // 0 for a value that is no band type.
    static int nAvailableBands(BandType type);
    // Defined for the seven band types only.
    static QString bandTypeName(BandType type);
    static QStringList bandNamesForBandType(BandType type);
    static QString frequencyBandName(BandType type, int index);
    // The nominal name of relative band x of a 1/b-octave type, always in Hz.
    static QString nominalMidband(int x, int b);
    // 2000.0 for the broadband, -1.0 for a value that is no band type.
    static double exactMidbandByIndex(BandType type, int index);
    // The grid frequencies from the band's lower edge to its upper edge, both included.
    static QVector<double> frequencyBandVector(BandType type, int index);

private:
    static QStringList buildOctave3Midbands();
    static QStringList buildOctaveMidbands();
    static QStringList buildThirdMidbands();
    static QStringList buildBandTypeNames();
    // The 1/24-octave band-edge grid from 22.4 Hz to 22.4 kHz, filled once on first use from whichever thread.
    static const QVector<double> &grid();

    static const QStringList NominalOctave3Midbands;
    static const QStringList NominalOctaveMidbands;
    static const QStringList NominalThirdMidbands;
    static const QStringList BandTypeNames;
};
