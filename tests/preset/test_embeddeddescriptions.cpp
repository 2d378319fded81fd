// The embedded description files read through the description reader: every item definition, every connection and
// the empty preset of every type. The tables below are the content these files must have; a change to a file that
// is not mirrored here changes the shape, limits or device encoding of every preset of that type.

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QMetaType>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>

namespace test_embeddeddescriptions {

namespace {

// tag | name | type | min | max | unit | transform factor | transform offset | default | value list
// (a blank limit is the lowest or highest double, a blank factor 1, a blank offset 0, a blank default none)
const char AmplifierItems[] = R"(
configuration | ZUB generic | void |  |  |  |  |  |  |
device | Device | void |  |  |  |  |  |  |
samplerate | Samplerate | int |  |  |  |  |  | 48000 | 44100, 48000, 88200, 96000, 176400, 192000
input | Input | void |  |  |  |  |  |  |
output | Output | void |  |  |  |  |  |  |
eq | EQ | void |  |  |  |  |  |  |
filter | Filter | void |  |  |  |  |  |  |
band-rmslimiter | Band-Limiter (RMS) | void |  |  |  |  |  |  |
band-peaklimiter | Band Limiter (Peak) | void |  |  |  |  |  |  |
powerlimiter | Limiter (Power) | void |  |  |  |  |  |  |
auto-eq | Auto EQ | void |  |  |  |  |  |  |
crossover-fir | Crossover FIR | void |  |  |  |  |  |  |
fir | FIR Vector | FloatVector |  |  |  |  |  |  |
encoder | Encoder | void |  |  |  |  |  |  |
encoderstep | Encoder Step | double | -80 | 20 | dB | 10 | 800 | 0 |
eqtype | EQ-Type | enum |  |  |  |  |  | Bell | Low Pass 6, Low Pass 12, High Pass 6, High Pass 12, Bell, Low Shelf 6, Low Shelf 12, High Shelf 6, High Shelf 12, Allpass 6, Allpass 12
filtertype | Filter-Type | enum |  |  |  |  |  | Low Pass | Low Pass, High Pass
characteristic | Characteristic | enum |  |  |  |  |  | Bessel | Critical, Bessel, Butterworth, Linkwitz-Riley
limiter-type | Limiter Type | enum |  |  |  |  |  | Off | Simple, 2 Band, Custom, Off
xover-type | Crossover Type | enum |  |  |  |  |  | Off | Off, FIR (no Speaker Compensation), FIR (with Speaker Compensation), IIR, Custom
name | Name | QString |  |  |  | 1 | 0 | NoName |
order | Order | int |  |  |  |  |  | 2 | 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16
max-order | Maximum Order | int |  |  |  |  |  | 4 | 2, 4, 6, 8, 10
taps | Taps | int |  |  |  |  |  | 512 |
frequency | Frequency | double | 20 | 24000 | Hz | 2 | 0 | 1000 |
target-delay | Target Delay | double | 0 | 1000 | ms | 10 |  | 5 |
target-spl | Target SPL | double | 0 | 200 | dB | 10 |  | 100 |
smoothing-oct-fraction | Smoothing Octave Fraction | int | 1 | 12 |  |  |  | 3 |
gain | Gain | double | -80 | 50 | dB | 10 | 800 | 0 |
analog-gain | Analog Gain | double | -100 | 20 | dB | 10 | 1200 | 0 |
aes-gain | AES Gain | double | -120 | 0 | dBFS | 10 | 1200 | 0 |
ultimo-gain | Dante Ultimo Gain | double | -120 | 0 | dBFS | 10 | 1200 | 0 |
quality | Quality | double | 0.1 | 1000 |  | 400 | 0 | 0.7 |
active | Active | bool |  |  |  |  |  | false |
is-special | Special Flag | bool |  |  |  |  |  | false |
limiter-configurable | Limiter Configurable Flag | bool |  |  |  |  |  | false |
iirs-configurable | IIRs Configurable Flag | bool |  |  |  |  |  | true |
low-pass-only | Low Pass Only | bool |  |  |  |  |  | false |
equalize-measurement | Equalize Measured Curve | bool |  |  |  |  |  | true |
ir-windowing | Impulse Response Windowing | bool |  |  |  |  |  | true |
use-optimizer | Use Optimizer | bool |  |  |  |  |  | false |
ignoredbypowerlimiter | Ignored by Powerlimiter | bool |  |  |  |  |  | false |
delay | Delay | int | 0 | 65534 | samples |  |  | 0 |
pre-fir-delay | Pre-FIR Delay | int | 0 | 65534 | samples |  |  | 0 |
post-fir-delay | Post-FIR Delay | int | 0 | 65534 | samples |  |  | 0 |
mute | Mute | bool |  |  |  |  |  | false |
phase-inversion | Phase-Inversion | bool |  |  |  |  |  | false |
powerthreshold | Power Threshold | double | 1 | 65000 | W |  |  | 1000 |
extgain | Amplifier Gain | double | 0 | 650 | dB | 10 | 0 | 26 |
lookahead | Look-Ahead | bool |  |  |  |  |  | true |
maxv | maxV | double | 0 | 200 | V (RMS) | 100 | 0 | 2.29 |
maxw | maxW | double | 0 | 65500 |  | 1 | 0 | 5000 |
impedance | Impedance | double | 0 | 655 | Ohm | 100 | 0 | 4 |
measurement-id | Measurement Id | int | 0 | 65535 |  |  |  | 0 |
measurement-mic-distance | Measurement Microphone Distance | double | 0 | 100 | m | 100 | 0 | 4 |
auto-pre-delay | Automatic Pre-FIR Delay Calculation | bool |  |  |  |  |  | true |
fallback-to-analog | Use analog as fallback for AES+Ultimo | bool |  |  |  |  |  | false |
fallback-to-aes | Use AES as fallback for Ultimo | bool |  |  |  |  |  | false |
algorithm-id | Algorithm Id | int |  |  |  |  |  | 0 |
output-map | Output Map | int | -1 | 5 |  |  |  | -1 |
release-rate | Release | double | 0.01 | 655 | dB/s | 100 | 0 | 20 |
attack-rate | Attack | double | 0.01 | 100000 | dB/s | 1 | 0 | 20 |
timeconstant | Time constant | int | 1 | 65000 | s | 1 | 0 | 15 |
xover-lock | Xover locks | void |  |  |  |  |  |  |
hardwareoutput | Hardware Output | void |  |  |  |  |  |  |
spl-locked | SPL locked | bool |  |  |  |  |  | false |
delay-locked | Delay locked | bool |  |  |  |  |  | false |
frequency-locked | Frequency locked | bool |  |  |  |  |  | false |
order-locked | Order locked | bool |  |  |  |  |  | false |
characteristic-locked | Characteristic locked | bool |  |  |  |  |  | false |
overlap-active | Overlap Compensation Active | bool |  |  |  |  |  | false |
overlap-ratio | Overlap Compensation Distribution Ratio (LF-HF) | double | 0 | 1 |  | 100 |  | 0.5 |
virtual | Virtual | bool |  |  |  |  |  | false |
inputtype | Input Type | enum |  |  |  |  |  | User1 | User1, User2, UserSum, Analog1, Analog2, AnalogSum, AnalogDrc, Aes1, Aes2, AesSum, Ultimo1, Ultimo2, Ultimo3, Ultimo4, UltimoSum12, UltimoSum34, Off, User3, User4, UserSum34, Analog3, Analog4, AnalogSum34, Aes3, Aes4, AesSum34
stereo-link | Stereo Link | bool |  |  |  |  |  |  |
)";

// One child entry of a parent, with the child named by its tag.
struct Connection
{
    QString child;
    int minCount;
    int maxCount;
};

// parent | child minimum..maximum, ... in file order; a parent that is not listed has no children.
struct DescriptionTables
{
    // Path of the embedded file. Printed for a failing case and, without its first two characters,
    // used as the test name.
    const char *resource;
    // Tags defined exactly as in the amplifier description.
    const char *sameAsAmplifier;
    // tag | field | value: fields that differ from the amplifier description.
    const char *changes;
    // Further item definitions, in the form of the amplifier table.
    const char *added;
    // Parsed by expectedConnections. The order of children matters, because it is compared with
    // the order in the file.
    const char *connections;
    // Stated separately from the tables, so a row lost from them does not go unnoticed.
    int nItemDefinitions;
    // Inputs and outputs of a new preset, which are the minimum counts in the device's
    // connections: 6 outputs for 6..6, but 1 for 1..6.
    int nInputs;
    int nOutputs;
};

// The first entry takes the whole amplifier table. Each other one is built from the tags it
// shares, the tags it changes and the ones it adds; for the user preset these are 24 + 2 + 4 = 30
// definitions. A tag with changes need not be listed as shared as well, since its row is fetched
// from the amplifier table when the change is applied.
const DescriptionTables Tables[] = {
    {":/config", nullptr, "", "",
     R"(
configuration | device 1..1
device | name 1..1, input 1..8, output 1..6, powerlimiter 1..1, hardwareoutput 1..6, measurement-mic-distance 1..1, gain 1..1, analog-gain 1..1, aes-gain 1..1, ultimo-gain 1..1, samplerate 1..1, stereo-link 0..3, auto-pre-delay 1..1, xover-type 1..1, fallback-to-analog 1..1, fallback-to-aes 1..1, spl-locked 1..1, delay-locked 1..1, xover-lock 0..5
xover-lock | frequency-locked 1..1, order-locked 1..1, characteristic-locked 1..1, overlap-active 1..1, overlap-ratio 1..1, output-map 2..2
input | eq 0..20, gain 1..1, delay 1..1, inputtype 1..1, mute 1..1, phase-inversion 1..1
output | fir 1..1, eq 0..20, filter 0..3, crossover-fir 1..1, band-peaklimiter 2..2, band-rmslimiter 2..2, pre-fir-delay 1..1, post-fir-delay 1..1, measurement-id 1..1, gain 1..1, delay 1..1, impedance 1..1, maxv 1..1, maxw 1..1, extgain 1..1, inputtype 1..1, active 0..1, mute 1..1, phase-inversion 1..1, ignoredbypowerlimiter 1..1, limiter-type 1..1, is-special 1..1, limiter-configurable 1..1, iirs-configurable 1..1, virtual 1..1
hardwareoutput | output-map 1..1, phase-inversion 1..1
crossover-fir | active 1..1, low-pass-only 1..1, characteristic 2..2, order 2..2, frequency 2..2, target-delay 1..1, taps 1..1, smoothing-oct-fraction 1..1, equalize-measurement 1..1, target-spl 1..1, ir-windowing 1..1, use-optimizer 1..1, algorithm-id 1..1, eq 0..10
eq | eqtype 1..1, frequency 1..1, gain 1..1, quality 1..1, active 1..1, is-special 1..1
filter | frequency 1..1, max-order 1..1, filtertype 1..1, characteristic 1..1, order 1..1, active 1..1, is-special 1..1
powerlimiter | timeconstant 1..1, powerthreshold 1..1, active 1..1, release-rate 1..1
band-rmslimiter | eq 1..1, timeconstant 1..1, release-rate 1..1, powerthreshold 1..1, active 1..1
band-peaklimiter | eq 1..1, attack-rate 1..1, release-rate 1..1, powerthreshold 1..1, active 1..1, lookahead 1..1
)",
     75, 1, 1},
    {":/userconfig",
     "active, characteristic, delay, device, eq, extgain, filter, filtertype, frequency, gain, impedance, input, "
     "maxw, mute, name, order, output, phase-inversion, post-fir-delay, powerthreshold, quality, release-rate, "
     "stereo-link, timeconstant",
     R"(
configuration | name | ZUB User Preset
eqtype | default | Low Pass 6
)",
     R"(
rmslimiter | Limiter (RMS) | void |  |  |  |  |  |  |
peaklimiter | Limiter (Peak) | void |  |  |  |  |  |  |
base | Base Preset | void |  |  |  |  |  |  |
preset-idx | Preset Index | int | 0 | 255 |  |  |  | 0 |
)",
     R"(
configuration | device 1..1
device | name 1..1, input 1..4, output 1..6, stereo-link 0..3, base 1..1
input | eq 0..20, gain 1..1, delay 1..1, mute 1..1
output | eq 0..20, filter 0..3, peaklimiter 0..1, rmslimiter 0..1, post-fir-delay 1..1, gain 1..1, impedance 0..1, maxw 0..1, extgain 0..1, active 1..1, mute 1..1, phase-inversion 1..1
base | name 1..1, preset-idx 1..1
eq | eqtype 1..1, frequency 1..1, gain 1..1, quality 1..1, active 1..1
filter | frequency 1..1, filtertype 1..1, characteristic 1..1, order 1..1, active 1..1
rmslimiter | timeconstant 1..1, release-rate 1..1, powerthreshold 1..1, active 1..1
peaklimiter | powerthreshold 1..1, active 1..1
)",
     30, 1, 1},
    {":/vmconfig",
     "active, characteristic, delay, device, eq, filter, filtertype, frequency, gain, input, mute, name, order, "
     "output, phase-inversion, post-fir-delay, quality",
     R"(
configuration | name | System Virtual Matrix
eqtype | default | Low Pass 6
)",
     "",
     R"(
configuration | device 1..1
device | name 1..1, input 1..1, output 1..999
input | eq 0..20
output |
eq | eqtype 1..1, frequency 1..1, gain 1..1, quality 1..1, active 1..1
filter | frequency 1..1, filtertype 1..1, characteristic 1..1, order 1..1, active 1..1
)",
     19, 1, 1},
    {":/vk5config",
     "active, algorithm-id, auto-eq, auto-pre-delay, characteristic, characteristic-locked, crossover-fir, "
     "delay-locked, device, eq, eqtype, equalize-measurement, filter, filtertype, fir, frequency, frequency-locked, "
     "impedance, input, ir-windowing, low-pass-only, maxw, measurement-id, measurement-mic-distance, mute, name, "
     "order, order-locked, output, overlap-active, overlap-ratio, phase-inversion, post-fir-delay, powerthreshold, "
     "pre-fir-delay, quality, smoothing-oct-fraction, spl-locked, taps, target-delay, target-spl, timeconstant, "
     "use-optimizer, xover-lock",
     R"(
configuration | name | VK5 FIR
samplerate | values | 48000, 96000, 192000
limiter-type | default | Simple
xover-type | default | FIR (no Speaker Compensation)
gain | max | 20
output-map | max | 3
delay | max | 65535
extgain | default | 0
)",
     R"(
rmslimiter | Limiter (RMS) | void |  |  |  |  |  |  |
peaklimiter | Limiter (Peak) | void |  |  |  |  |  |  |
hardwareinput | Hardwareinput | enum |  |  |  |  |  | Analog-Input | Analog-Input, AES/EBU, Dante
ripple | Ripple | double | 0.1 | 3 | dB | 10 | 0 | 1 |
)",
     R"(
configuration | device 1..1
device | name 1..1, input 1..1, output 1..4, measurement-mic-distance 1..1, samplerate 1..1, auto-pre-delay 1..1, xover-type 1..1, spl-locked 1..1, delay-locked 1..1, xover-lock 0..5, output-map 4..4
xover-lock | frequency-locked 1..1, order-locked 1..1, characteristic-locked 1..1, overlap-active 1..1, overlap-ratio 1..1, output-map 2..2
input |
output | fir 1..1, crossover-fir 1..1, peaklimiter 1..1, rmslimiter 1..1, measurement-id 1..1, delay 1..1, pre-fir-delay 1..1, post-fir-delay 1..1, impedance 1..1, maxw 1..1, extgain 1..1
crossover-fir | active 1..1, low-pass-only 1..1, characteristic 2..2, order 2..2, frequency 2..2, target-delay 1..1, taps 1..1, smoothing-oct-fraction 1..1, equalize-measurement 1..1, target-spl 1..1, ir-windowing 1..1, use-optimizer 1..1, algorithm-id 1..1, eq 0..10
rmslimiter | timeconstant 1..1, powerthreshold 1..1
peaklimiter | powerthreshold 1..1
eq | eqtype 1..1, frequency 1..1, gain 1..1, quality 1..1, active 1..1
)",
     56, 1, 1},
    {":/dolkconfig",
     "active, aes-gain, algorithm-id, attack-rate, auto-eq, auto-pre-delay, band-peaklimiter, band-rmslimiter, "
     "characteristic, characteristic-locked, crossover-fir, delay, delay-locked, device, encoder, encoderstep, eq, "
     "eqtype, equalize-measurement, fallback-to-aes, fallback-to-analog, filter, filtertype, fir, frequency, "
     "frequency-locked, gain, ignoredbypowerlimiter, impedance, input, ir-windowing, is-special, limiter-type, "
     "lookahead, low-pass-only, maxw, measurement-id, measurement-mic-distance, mute, name, order, order-locked, "
     "output, overlap-active, overlap-ratio, phase-inversion, post-fir-delay, powerlimiter, powerthreshold, "
     "pre-fir-delay, quality, release-rate, samplerate, smoothing-oct-fraction, spl-locked, taps, target-delay, "
     "target-spl, timeconstant, ultimo-gain, use-optimizer, virtual, xover-lock, xover-type",
     R"(
configuration | name | DOLK - preset format version 2
analog-gain | min | -80
analog-gain | max | 50
analog-gain | offset | 800
extgain | default | 0
maxv | unit | dBu
maxv | default | 100
output-map | min |
output-map | max |
output-map | default | 0
inputtype | values | User1, User2, UserSum, Analog1, Analog2, AnalogSum, AnalogDrc, Aes1, Aes2, AesSum, Ultimo1, Ultimo2, Ultimo3, Ultimo4, UltimoSum12, UltimoSum34, Off
)",
     R"(
hardwareinput | Hardwareinput | enum |  |  |  |  |  | Analog-Input | Analog-Input, AES/EBU, Dante
ripple | Ripple | double | 0.1 | 3 | dB | 10 | 0 | 1 |
)",
     R"(
configuration | device 1..1
device | name 1..1, input 1..6, output 6..6, powerlimiter 1..1, measurement-mic-distance 1..1, analog-gain 1..1, aes-gain 1..1, ultimo-gain 1..1, samplerate 1..1, auto-pre-delay 1..1, xover-type 1..1, fallback-to-analog 1..1, fallback-to-aes 1..1, spl-locked 1..1, delay-locked 1..1, xover-lock 0..5
xover-lock | frequency-locked 1..1, order-locked 1..1, characteristic-locked 1..1, overlap-active 1..1, overlap-ratio 1..1, output-map 2..2
input | eq 0..20, gain 1..1, delay 1..1, inputtype 1..1, mute 1..1, phase-inversion 1..1
output | fir 1..1, eq 0..20, filter 0..3, crossover-fir 1..1, band-peaklimiter 2..2, band-rmslimiter 2..2, measurement-id 1..1, gain 1..1, delay 1..1, pre-fir-delay 1..1, post-fir-delay 1..1, impedance 1..1, maxv 1..1, maxw 1..1, extgain 1..1, inputtype 1..1, active 0..1, mute 1..1, phase-inversion 1..1, ignoredbypowerlimiter 1..1, limiter-type 1..1, virtual 1..1
crossover-fir | active 1..1, low-pass-only 1..1, characteristic 2..2, order 2..2, frequency 2..2, target-delay 1..1, taps 1..1, smoothing-oct-fraction 1..1, equalize-measurement 1..1, target-spl 1..1, ir-windowing 1..1, use-optimizer 1..1, algorithm-id 1..1, eq 0..10
eq | eqtype 1..1, frequency 1..1, gain 1..1, quality 1..1, active 1..1, is-special 1..1
filter | frequency 1..1, ripple 1..1, filtertype 1..1, characteristic 1..1, order 1..1, active 1..1, is-special 1..1
powerlimiter | timeconstant 1..1, powerthreshold 1..1, active 1..1, release-rate 1..1
band-rmslimiter | eq 1..1, timeconstant 1..1, release-rate 1..1, powerthreshold 1..1, active 1..1
band-peaklimiter | eq 1..1, attack-rate 1..1, release-rate 1..1, powerthreshold 1..1, active 1..1, lookahead 1..1
)",
     72, 1, 6},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const DescriptionTables &tables, std::ostream *os)
{
    *os << tables.resource;
}

// Splits one table line at its bars and trims each cell. Empty cells are kept because the position
// of a cell decides its meaning: "input |" gives "input" and an empty text, which later reads as a
// parent without children.
QStringList cells(const QString &line)
{
    QStringList result = line.split(QLatin1Char('|'));
    for (QString &cell : result)
        cell = cell.trimmed();
    return result;
}

// Skips empty lines because each raw string starts with a line break and ends with one. An empty
// table gives no lines at all.
QStringList tableLines(const char *table)
{
    return QString::fromUtf8(table).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Splitting an empty text would give a list with one empty entry, so that case is answered first.
// The separator includes the blank, which the tables must therefore keep after each comma.
QStringList list(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral(", "));
}

// One row of an item table, with the fields named as in the change lists.
using ItemRow = std::map<QString, QString>;

// Turns a line into a map from field name to text. For the gain, "min" becomes "-80", "offset"
// becomes "800" and "values" stays empty, since the closing bar opens a tenth, blank cell.
ItemRow itemRow(const QString &line)
{
    // In the order of the table's columns. The change lists use the same names.
    static const char *const fields[]
        = {"tag", "name", "type", "min", "max", "unit", "factor", "offset", "default", "values"};
    const QStringList values = cells(line);
    // EXPECT instead of ASSERT, because ASSERT can only be used in functions that return void. The
    // loop therefore has its own bound against a short line.
    EXPECT_EQ(values.size(), 10) << qPrintable(line);
    ItemRow row;
    for (int i = 0; i < 10 && i < values.size(); ++i)
        row[QString::fromLatin1(fields[i])] = values.at(i);
    return row;
}

// Keyed by tag, so a tag listed twice would keep only its last row. The map also sorts the tags,
// which the comparison with xmlTags relies on.
std::map<QString, ItemRow> amplifierRows()
{
    std::map<QString, ItemRow> rows;
    for (const QString &line : tableLines(AmplifierItems)) {
        const ItemRow row = itemRow(line);
        rows[row.at(QStringLiteral("tag"))] = row;
    }
    return rows;
}

// Composes the expected definitions in three steps: shared rows, changed fields, added rows.
// Changes come after the shared rows so that they overwrite the copied fields, and added rows come
// last as complete rows of their own.
std::map<QString, ItemRow> expectedItems(const DescriptionTables &tables)
{
    const std::map<QString, ItemRow> amplifier = amplifierRows();
    // Null means that the whole amplifier table applies, in which case changes and added rows are
    // not looked at. An empty list would instead mean that no tag is shared.
    if (!tables.sameAsAmplifier)
        return amplifier;
    std::map<QString, ItemRow> rows;
    // at() throws for a tag the amplifier lacks, so a misspelt entry stops the test instead of
    // adding an empty row.
    for (const QString &tag : list(QString::fromLatin1(tables.sameAsAmplifier)))
        rows[tag] = amplifier.at(tag);
    for (const QString &line : tableLines(tables.changes)) {
        const QStringList change = cells(line);
        // The amplifier row is copied only for the first change of a tag. Later ones add to it:
        // the analog gain of :/dolkconfig gets its minimum, maximum and offset from three lines.
        if (!rows.count(change.at(0)))
            rows[change.at(0)] = amplifier.at(change.at(0));
        // A blank third cell clears a field: "output-map | min |" takes the limit away, which then
        // reads as the lowest double. The field name has to match one from itemRow, since any
        // other would be added as an entry that no check reads.
        rows[change.at(0)][change.at(1)] = change.at(2);
    }
    for (const QString &line : tableLines(tables.added)) {
        const ItemRow row = itemRow(line);
        rows[row.at(QStringLiteral("tag"))] = row;
    }
    return rows;
}

// Maps a type name from the table to a meta type id. "enum" is no Qt type and uses the
// description's own constant, and the vector type is asked for its id directly; the remaining
// names, such as void, int, double and QString, are known to QMetaType.
int typeId(const QString &name)
{
    if (name == QLatin1String("enum"))
        return TreeItemDescription::EnumQType;
    if (name == QLatin1String("FloatVector"))
        return FloatVector::metaTypeId();
    return QMetaType::type(name.toLatin1());
}

// Also used for the factor and the offset, where a blank cell stands for 1 and 0.
double limit(const QString &text, double blank)
{
    return text.isEmpty() ? blank : text.toDouble();
}

// Builds the default in the exact type of the item, because the test compares the type as well as
// the value.
QVariant defaultValue(int qType, const QString &text)
{
    // A blank default means an invalid QVariant, as for the stereo link, which is a bool but has
    // no default. The vector type is the exception and starts as an empty vector.
    if (text.isEmpty())
        return qType == FloatVector::metaTypeId() ? QVariant::fromValue(FloatVector()) : QVariant();
    switch (qType) {
    case QMetaType::Bool:
        return text == QLatin1String("true");
    case QMetaType::Int:
        return text.toInt();
    case QMetaType::Double:
        return text.toDouble();
    // Texts and enumerated items stay text: the default EQ type is expected as "Bell", not as its
    // position.
    default:
        return text;
    }
}

// Reads "parent | child min..max, ..." into a list for each parent. The list keeps the written
// order, while the map around it is only for lookup.
std::map<QString, QList<Connection>> expectedConnections(const DescriptionTables &tables)
{
    std::map<QString, QList<Connection>> result;
    for (const QString &line : tableLines(tables.connections)) {
        const QStringList parts = cells(line);
        // Creates the entry even if no child follows, so "output |" ends up with an empty list,
        // the same as a parent that is not listed.
        QList<Connection> &children = result[parts.at(0)];
        for (const QString &entry : list(parts.at(1))) {
            // "eq 0..20" splits at the blank into the tag and the counts, and these split into 0
            // and 20. at(1) needs both parts, so an entry without counts is not allowed.
            const QStringList tagAndCounts = entry.split(QLatin1Char(' '));
            const QStringList counts = tagAndCounts.at(1).split(QStringLiteral(".."));
            children.append(Connection {tagAndCounts.at(0), counts.at(0).toInt(), counts.at(1).toInt()});
        }
    }
    return result;
}

// Runs each test below once for each entry of Tables.
class EmbeddedDescriptions : public ::testing::TestWithParam<DescriptionTables>
{
protected:
    void SetUp() override
    {
        // Built in SetUp and not in the constructor, so each test reads the file anew and a reader
        // error is reported for the test in question.
        description = std::make_unique<PresetDescription>(QString::fromLatin1(GetParam().resource));
    }

    std::unique_ptr<PresetDescription> description;
};

TEST_P(EmbeddedDescriptions, RootItemAndRoutingMatrix)
{
    EXPECT_EQ(description->rootTag(), QStringLiteral("configuration"));
    // None of the embedded types has the routing matrix flag, which the test of addressable
    // matrices below depends on.
    EXPECT_FALSE(description->hasRoutingMatrix());
    EXPECT_EQ(description->xmlTags().size(), GetParam().nItemDefinitions);
}

// Compares the set of tags first and then each field of each definition, with the tag in the trace
// to show which row failed.
TEST_P(EmbeddedDescriptions, EveryItemDefinition)
{
    const std::map<QString, ItemRow> expected = expectedItems(GetParam());
    QStringList expectedTags;
    for (const auto &entry : expected)
        expectedTags.append(entry.first);
    // Both sides have to be sorted by tag, as the map yields its keys in order. ASSERT stops here,
    // since the lookups below make sense only if the tags agree.
    ASSERT_EQ(description->xmlTags(), expectedTags);
    for (const auto &entry : expected) {
        const ItemRow &row = entry.second;
        SCOPED_TRACE(entry.first.toStdString());
        const TreeItemDescription *d = description->itemDescriptionByXmlTag(entry.first);
        ASSERT_NE(d, nullptr);
        // Needed twice: as the expected type and to decide how the default's text is read.
        const int qType = typeId(row.at(QStringLiteral("type")));
        EXPECT_EQ(d->xmlTag(), entry.first);
        EXPECT_EQ(d->name(), row.at(QStringLiteral("name")));
        EXPECT_EQ(d->qType(), qType);
        // A blank cell means no limit, which the description expresses as the lowest or highest
        // double. lowest() is needed because min() of a double is the smallest positive number.
        EXPECT_EQ(d->min(), limit(row.at(QStringLiteral("min")), std::numeric_limits<double>::lowest()));
        EXPECT_EQ(d->max(), limit(row.at(QStringLiteral("max")), std::numeric_limits<double>::max()));
        EXPECT_EQ(d->unit(), row.at(QStringLiteral("unit")));
        EXPECT_EQ(d->transformFactor(), limit(row.at(QStringLiteral("factor")), 1.0));
        EXPECT_EQ(d->transformOffset(), limit(row.at(QStringLiteral("offset")), 0.0));
        const QVariant expectedDefault = defaultValue(qType, row.at(QStringLiteral("default")));
        EXPECT_EQ(d->defaultValue(), expectedDefault) << qPrintable(d->defaultValue().toString());
        // QVariant equality may convert between types, so a default held as text could equal a
        // number. The type check closes that gap.
        EXPECT_EQ(d->defaultValue().userType(), expectedDefault.userType());
        EXPECT_EQ(d->valueList(), list(row.at(QStringLiteral("values"))));
        EXPECT_TRUE(d->altValues().isEmpty());
    }
}

TEST_P(EmbeddedDescriptions, EveryConnectionInFileOrder)
{
    const std::map<QString, QList<Connection>> expected = expectedConnections(GetParam());
    // Goes through the tags of the description, not those of the table, so a parent with children
    // that the table does not list fails too.
    for (const QString &tag : description->xmlTags()) {
        SCOPED_TRACE(tag.toStdString());
        const QList<TreeItemConnection> connections = description->itemDescriptionByXmlTag(tag)->listConnections();
        const auto it = expected.find(tag);
        // A tag without a row is expected to have no children.
        const QList<Connection> children = it == expected.end() ? QList<Connection>() : it->second;
        // ASSERT, because the loop indexes both lists with the same counter.
        ASSERT_EQ(connections.size(), children.size());
        for (int i = 0; i < children.size(); ++i) {
            SCOPED_TRACE(children.at(i).child.toStdString());
            EXPECT_EQ(connections.at(i).child->xmlTag(), children.at(i).child);
            EXPECT_EQ(connections.at(i).minCount, children.at(i).minCount);
            EXPECT_EQ(connections.at(i).maxCount, children.at(i).maxCount);
            // The lookup by tags has to give the same maximum as the connection list.
            EXPECT_EQ(description->nMaxChildren(tag, children.at(i).child), children.at(i).maxCount);
        }
    }
}

// Every item of a new preset has exactly the minimum count of each kind of child, nothing else, and its default.
void expectEmptySubtree(const TreeItem *item)
{
    // The traces nest with the recursion, so a failure prints the path from the failing item up to
    // the root.
    SCOPED_TRACE(item->xmlTag().toStdString());
    const TreeItemDescription *d = item->description();
    int expectedChildren = 0;
    for (const TreeItemConnection &c : d->listConnections()) {
        EXPECT_EQ(item->childCountByItemDescription(c.child), c.minCount) << qPrintable(c.child->xmlTag());
        // Summing the minimum counts gives the total to expect. For a crossover-fir it is 16: ten
        // children required once, three required twice and no EQ.
        expectedChildren += c.minCount;
    }
    // The loop only counts kinds that have a connection; comparing the total also finds a child of
    // any other kind.
    EXPECT_EQ(item->childCount(), expectedChildren);
    // The item holds the default in the form that cleanData gives it. A description without a
    // default leaves the item with an invalid value.
    const QVariant expected = d->defaultValue().isValid() ? d->cleanData(d->defaultValue()) : QVariant();
    EXPECT_EQ(item->data(), expected);
    for (const TreeItem *child : item->childItems())
        expectEmptySubtree(child);
}

TEST_P(EmbeddedDescriptions, EmptyPresetHoldsTheMinimumTreeWithDefaults)
{
    // The preset points to the fixture's description, which outlives it as a member.
    DevicePreset preset(description.get());
    EXPECT_EQ(preset.rootItem()->xmlTag(), QStringLiteral("configuration"));
    EXPECT_EQ(preset.nInputs(), GetParam().nInputs);
    EXPECT_EQ(preset.nOutputs(), GetParam().nOutputs);
    EXPECT_EQ(preset.routingMatrix()->inputCount(), GetParam().nInputs);
    EXPECT_EQ(preset.routingMatrix()->outputCount(), GetParam().nOutputs);
    EXPECT_EQ(preset.readValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}), QVariant(QStringLiteral("NoName")));
    // Starts at the root, so the configuration item itself is checked too.
    expectEmptySubtree(preset.rootItem());
    // The defaults taken together must not already count as errors.
    EXPECT_TRUE(preset.errorReports().isEmpty());
}

TEST_P(EmbeddedDescriptions, NoPresetTypeHasAnAddressableRoutingMatrix)
{
    DevicePreset preset(description.get());
    const TreeItemAddress crosspoint = RoutingMatrix::addressForItem(0, 0);
    // Makes sure that the matrix itself knows this crosspoint, so that the preset's refusal below
    // comes from its type and not from a missing input or output.
    ASSERT_TRUE(preset.routingMatrix()->hasAddress(crosspoint));
    EXPECT_FALSE(preset.hasAddress(crosspoint));
    // Reading goes to the matrix all the same and gives a crosspoint.
    EXPECT_TRUE(preset.readValue(crosspoint).canConvert<RoutingItem>());
}

TEST_P(EmbeddedDescriptions, OutputsGrowToTheirMaximumAndNoFurther)
{
    DevicePreset preset(description.get());
    // Taken from the description, so one test covers limits from 4 up to 999 outputs.
    const int maxOutputs = description->nMaxChildren(TuvTags::Device, TuvTags::Output);
    // Changes nothing for :/dolkconfig, whose six outputs are both minimum and maximum.
    preset.setNOutputs(maxOutputs);
    EXPECT_EQ(preset.nOutputs(), maxOutputs);
    EXPECT_EQ(preset.routingMatrix()->outputCount(), maxOutputs);
    // One more than allowed is refused, and the count checked below shows that the outputs already
    // there remain.
    EXPECT_THROW(preset.setNOutputs(maxOutputs + 1), FailedChildCreationError);
    EXPECT_EQ(preset.nOutputs(), maxOutputs);
}

INSTANTIATE_TEST_SUITE_P(Resources, EmbeddedDescriptions, ::testing::ValuesIn(Tables),
                         [](const ::testing::TestParamInfo<DescriptionTables> &info) {
                             // Skips the leading ":/", because GoogleTest allows only letters,
                             // digits and underscores in a test name. ":/config" becomes "config".
                             return std::string(info.param.resource + 2);
                         });

// One instance for the tests below that need no parameter, built on first use and alive longer
// than the presets that point to it.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

// Spells out single limits that the tables above contain as well. A change of the file and its
// table together would still fail here, as a reminder that code elsewhere may depend on these
// numbers.
TEST(EmbeddedDescriptionsContent, ChildMaximaThatOtherPartsRelyOn)
{
    const PresetDescription user(QStringLiteral(":/userconfig"));
    EXPECT_EQ(amplifier().nMaxChildren(TuvTags::Device, TuvTags::Input), 8);
    EXPECT_EQ(amplifier().nMaxChildren(TuvTags::Output, TuvTags::Eq), 20);
    EXPECT_EQ(amplifier().nMaxChildren(TuvTags::Device, TuvTags::Output), 6);
    EXPECT_EQ(amplifier().nMaxChildren(TuvTags::Device, TuvTags::Hardwareoutput), 6);
    EXPECT_EQ(user.nMaxChildren(TuvTags::Device, TuvTags::Input), 4);
}

TEST(EmbeddedDescriptionsContent, NewAmplifierPresetFollowsTheConnectionTable)
{
    DevicePreset preset(&amplifier());
    const TreeItem *output = preset.outputItem(0);
    // The table allows an output no or one "active" child, so a new output holds none.
    EXPECT_FALSE(output->hasChild(TuvTags::Active));
    // Absent but allowed: the minimum is 0 and the maximum 1, so one may still be added.
    EXPECT_TRUE(output->mayAdd(TuvTags::Active));
    EXPECT_FALSE(output->hasChild(TuvTags::Eq));
    EXPECT_FALSE(output->hasChild(TuvTags::Filter));
    EXPECT_EQ(output->childCountByXmlTag(TuvTags::BandPeaklimiter), 2);
    // Index 1 is the second of the two band limiters, each of which needs one EQ of its own. The
    // output itself starts without any.
    EXPECT_EQ(output->child(TuvTags::BandRmslimiter, 1)->childCountByXmlTag(TuvTags::Eq), 1);
    EXPECT_EQ(output->child(TuvTags::CrossoverFir, 0)->childCountByXmlTag(TuvTags::Characteristic), 2);
    EXPECT_FALSE(preset.inputItem(0)->hasChild(TuvTags::Eq));
    EXPECT_FALSE(preset.deviceItem()->hasChild(TuvTags::XoverLock));
    EXPECT_FALSE(preset.deviceItem()->hasChild(TuvTags::StereoLink));
    // These tags are defined but appear as a child in no connection, so they have no parent and
    // cannot occur in a preset.
    for (const char *unreachable : {"auto-eq", "encoder", "encoderstep"}) {
        SCOPED_TRACE(unreachable);
        EXPECT_TRUE(amplifier().itemDescriptionByXmlTag(QLatin1String(unreachable))->parents().isEmpty());
    }
}

TEST(EmbeddedDescriptionsContent, DeviceEncodingOfGainAndQuality)
{
    const TreeItemDescription *gain = amplifier().itemDescriptionByXmlTag(TuvTags::Gain);
    const TreeItemDescription *quality = amplifier().itemDescriptionByXmlTag(TuvTags::Quality);
    // The device value is value * factor + offset, so -80 dB gives -80 * 10 + 800 = 0 and 50 dB
    // gives 1300.
    EXPECT_EQ(gain->binaryValueFromVariant(-80.0), 0);
    EXPECT_EQ(gain->binaryValueFromVariant(50.0), 1300);
    // The way back subtracts the offset before dividing: (1300 - 800) / 10 = 50.
    EXPECT_EQ(gain->variantFromBinaryValue(1300), QVariant(50.0));
    // The quality has factor 400 and no offset: 0.7 * 400 = 280.
    EXPECT_EQ(quality->binaryValueFromVariant(0.7), 280);
}

// The value list of :/dolkconfig ends with "Off" at position 16, while the amplifier's goes on to
// "AesSum34" at position 25. The same text or position is therefore legal in one type and refused
// in the other.
TEST(EmbeddedDescriptionsContent, AesSum34IsAnAmplifierInputTypeButNotADolkOne)
{
    const PresetDescription dolk(QStringLiteral(":/dolkconfig"));
    const QString aesSum34 = QStringLiteral("AesSum34");
    EXPECT_TRUE(amplifier().itemDescriptionByXmlTag(TuvTags::Inputtype)->isLegalValue(aesSum34));
    EXPECT_FALSE(dolk.itemDescriptionByXmlTag(TuvTags::Inputtype)->isLegalValue(aesSum34));

    // Tags without an index mean the first item of their kind, which here is the type of input 0.
    const TreeItemAddress inputType {TuvTags::Device, TuvTags::Input, TuvTags::Inputtype};
    DevicePreset amplifierPreset(&amplifier());
    EXPECT_TRUE(amplifierPreset.writeValue(inputType, aesSum34));
    // Written as text but read as the position in the value list.
    EXPECT_EQ(amplifierPreset.readValue(inputType), QVariant(25));
    DevicePreset dolkPreset(&dolk);
    EXPECT_THROW(dolkPreset.writeValue(inputType, aesSum34), IllegalItemData);
    // The position is checked against the list as well, so a number cannot bring in a value that
    // the text form refuses.
    EXPECT_THROW(dolkPreset.writeValue(inputType, 25), IllegalItemData);
    // Neither refused write left a trace: the type is still "User1", which is position 0.
    EXPECT_EQ(dolkPreset.readValue(inputType), QVariant(0));
}

} // namespace

} // namespace test_embeddeddescriptions
