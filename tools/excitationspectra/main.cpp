// Writes the five excitation spectra the designer drives loudspeaker systems with, at 48000 Hz on 8193 bins, into
// the folder given as the only argument.
//
// Every signal is described by its level per octave band L(f) in dB relative to pink noise; the spectrum file holds
// the one-sided amplitude |X(f)| = sqrt(10^(L(f)/10) / f) with zero phase, so L = 0 is pink noise exactly (|X| falls
// as 1/sqrt(f)). Nothing is written below 20 Hz. Each spectrum is scaled to unit energy (sum of |X|^2 over the bins).
//
// Shapes:
// - Pink noise: L = 0 above 20 Hz.
// - EIA 426-B: pink noise through a second-order Butterworth high pass at 40 Hz and a first-order low pass at
//   3150 Hz, following the published long-term spectrum of that test signal.
// - IEC 60268-1 programme simulation noise: pink noise through a first-order high pass at 100 Hz and a first-order
//   low pass at 2000 Hz, the broad middle-heavy curve of the standard's weighting network.
// - IEC 60268-16 male and female speech: the standard's octave-band levels (125 Hz to 8 kHz) relative to the
//   A-weighted speech level, joined linearly over log frequency, and falling 12 dB per octave beyond the outer band
//   edges (the female spectrum has no 125 Hz band and starts at 250 Hz).

#include "algo/samplingmetadata.h"
#include "algo/spkwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace {

using Level = std::function<double(double)>;

double db(double powerRatio)
{
    return 10.0 * std::log10(powerRatio);
}

// Power response of a Butterworth high pass / low pass of the given order.
double highPass(double f, double fc, int order)
{
    const double r = std::pow(f / fc, 2 * order);
    return db(r / (1.0 + r));
}

double lowPass(double f, double fc, int order)
{
    return db(1.0 / (1.0 + std::pow(f / fc, 2 * order)));
}

struct OctaveLevel
{
    double centre;
    double level;
};

Level speech(std::vector<OctaveLevel> bands)
{
    return [bands](double f) {
        const double lowEdge = bands.front().centre / std::sqrt(2.0);
        const double highEdge = bands.back().centre * std::sqrt(2.0);
        if (f <= bands.front().centre)
            return bands.front().level - (f < lowEdge ? 12.0 * std::log2(lowEdge / f) : 0.0);
        if (f >= bands.back().centre)
            return bands.back().level - (f > highEdge ? 12.0 * std::log2(f / highEdge) : 0.0);
        std::size_t i = 1;
        while (bands[i].centre < f)
            ++i;
        const double t = std::log2(f / bands[i - 1].centre) / std::log2(bands[i].centre / bands[i - 1].centre);
        return bands[i - 1].level + t * (bands[i].level - bands[i - 1].level);
    };
}

bool writeSpectrum(const QDir &folder, const QString &fileName, const Level &level)
{
    const QelAlgo::SamplingMetaData grid(48000.0, 8193);
    const double binWidth = grid.sampleRate / double(grid.nSamplesTimeDomain());
    std::vector<double> amplitude(grid.nSamples(), 0.0);
    double energy = 0.0;
    for (std::size_t k = 1; k < amplitude.size(); ++k) {
        const double f = k * binWidth;
        if (f < 20.0)
            continue;
        amplitude[k] = std::sqrt(std::pow(10.0, level(f) / 10.0) / f);
        energy += amplitude[k] * amplitude[k];
    }
    QelAlgo::ComplexFloatVector values(int(amplitude.size()));
    for (std::size_t k = 0; k < amplitude.size(); ++k)
        values[int(k)] = std::complex<float>(float(amplitude[k] / std::sqrt(energy)), 0.0f);
    SpkWriter writer(folder.absoluteFilePath(fileName), grid, 1);
    writer.write(values);
    return writer.close();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: excitationspectra <folder>\n";
        return 2;
    }
    const QDir folder(args.at(1));
    if (!folder.mkpath(QStringLiteral("."))) {
        err << "Could not create " << folder.absolutePath() << "\n";
        return 1;
    }
    const std::vector<std::pair<QString, Level>> spectra{
        {QStringLiteral("eia-426b-6s-48khz.spk"),
         [](double f) { return highPass(f, 40.0, 2) + lowPass(f, 3150.0, 1); }},
        {QStringLiteral("iec268-1-48khz.spk"), [](double f) { return highPass(f, 100.0, 1) + lowPass(f, 2000.0, 1); }},
        {QStringLiteral("spw60268-48khz.spk"),
         speech({{250, 5.3}, {500, -1.9}, {1000, -9.1}, {2000, -15.8}, {4000, -16.7}, {8000, -18.0}})},
        {QStringLiteral("spm60286-48khz.spk"),
         speech({{125, 2.9}, {250, 2.9}, {500, -0.8}, {1000, -6.8}, {2000, -12.8}, {4000, -18.8}, {8000, -24.8}})},
        {QStringLiteral("noi18pnk-48khz-ls20hz.spk"), [](double) { return 0.0; }},
    };
    for (const auto &spectrum : spectra) {
        if (!writeSpectrum(folder, spectrum.first, spectrum.second)) {
            err << "Could not write " << folder.absoluteFilePath(spectrum.first) << "\n";
            return 1;
        }
    }
    return 0;
}
