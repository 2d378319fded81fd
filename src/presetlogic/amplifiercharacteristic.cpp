/*
 * Answers questions about a device's amplifier outputs from a fixed table keyed by device type and
 * bridging mode. setModuleType() stores the key, selectedEntry() looks it up anew for each query,
 * and output() adds the range check that lets the per-output getters answer 0.0 for an unknown
 * index. adcIn_dBu() and hwOutRouting() don't use the table but go by the stored type and mode, so
 * a new device type may need changes there as well as in buildTable().
 */
#include "amplifiercharacteristic.h"

#include "presetlogic/zubdeviceconfigrepo.h"

#include <cmath>
#include <initializer_list>

namespace {

// The presets of these device types are corrected by the divisor below.
constexpr int CorrectedPresetType = 6500;
constexpr double CorrectedMaxV = 1.1817;

constexpr int DspModuleDeviceType = 134;
constexpr int DolkDeviceType = 64;

// Each point is a load in ohms and its power in watts. The map sorts them by load, which power()
// relies on.
OutputCharacteristic makeOutput(std::initializer_list<std::pair<double, double>> points, double minImpedance,
                                double gain, double dac)
{
    OutputCharacteristic output;
    for (const auto &point : points)
        output.powerByImpedance.insert(point.first, point.second);
    output.minImpedance = minImpedance;
    output.voltageGain_dB = gain;
    output.dacOut_dBu = dac;
    return output;
}

// The amplifier stages the devices are built from.
enum Kind { K1, K2, K3, K4, K5, K6, K7, K8, K9, K10, K11 };

const OutputCharacteristic &kind(Kind k)
{
    // The enumerator's value is the index here, so both lists must keep the same order. The last
    // two stages have no power points, which is what makes isUserAmp() true for types 134 and 154.
    static const OutputCharacteristic kinds[] = {
        makeOutput({{2.7, 725}, {4, 490}, {8, 245}}, 2, 26, 10.85),
        makeOutput({{4, 1050}, {8, 900}}, 4, 32, 10.85),
        makeOutput({{4, 800}, {8, 400}}, 4, 26, 12.06),
        makeOutput({{8, 1400}}, 8, 32, 12.06),
        makeOutput({{4, 2000}, {8, 1550}}, 4, 32, 12.06),
        makeOutput({{8, 1550}}, 8, 32, 12.06),
        makeOutput({{4, 500}, {8, 245}}, 4, 26, 11.34),
        makeOutput({{8, 220}, {16, 120}}, 8, 26, 11.34),
        makeOutput({{8, 5000}}, 8, 29.5, 12.06),
        makeOutput({}, 0, 0, 18.02),
        makeOutput({}, 0, 0, 11.25),
    };
    return kinds[k];
}

// One row serves several device types; buildTable() turns it into one key per type. The lists
// don't own their elements, so an Entry must not outlive the array it is written in.
struct Entry
{
    std::initializer_list<int> deviceTypes;
    Zub::BridgingMode mode;
    std::initializer_list<Kind> outputs;
};

AmplifierCharacteristic::Table buildTable()
{
    // The order of a row's outputs defines the output indices that hwOutRouting() refers to.
    // Bridging replaces a pair by one output: type 136 has four outputs in mode 0 but three in
    // mode 1.
    const Entry entries[] = {
        {{128, 133, 139, 150}, 0, {K1, K1}},
        {{128, 133, 139, 150}, 1, {K2}},
        {{129}, 0, {K3, K3}},
        {{129}, 1, {K4}},
        {{130}, 0, {K5}},
        {{131}, 0, {K5, K3}},
        {{132}, 0, {K5, K3, K3}},
        {{132}, 1, {K5, K6}},
        {{134}, 0, {K10, K10, K10, K10}},
        {{136, 145, 152, 153}, 0, {K1, K1, K1, K1}},
        {{136, 145, 152, 153}, 1, {K2, K1, K1}},
        {{136, 145, 152, 153}, 2, {K1, K1, K2}},
        {{136, 145, 152, 153}, 3, {K2, K2}},
        {{137}, 0, {K5, K3, K3}},
        {{137}, 1, {K5, K6}},
        {{137}, 2, {K6, K9, K9}},
        {{138, 141, 147}, 0, {K7, K8}},
        {{140, 146}, 0, {K7}},
        {{142, 148}, 0, {K7, K8, K1}},
        {{143, 149}, 0, {K7, K8, K1, K1}},
        {{143, 149}, 1, {K7, K8, K2}},
        {{144, 151}, 0, {K1, K1, K1}},
        {{144, 151}, 1, {K2, K1}},
        {{154}, 0, {K11, K11, K11, K11}},
    };
    AmplifierCharacteristic::Table table;
    for (const Entry &entry : entries) {
        QVector<OutputCharacteristic> outputs;
        for (Kind k : entry.outputs)
            outputs.append(kind(k));
        for (int type : entry.deviceTypes)
            table.insert({type, entry.mode}, outputs);
    }
    return table;
}

bool isOneOf(int value, std::initializer_list<int> values)
{
    for (int v : values) {
        if (v == value)
            return true;
    }
    return false;
}

// Routes written as the feeding output, negative for "inverted" (~output) and None for no output.
constexpr int None = -1000;

QVector<HwOutRoute> routes(std::initializer_list<int> spec)
{
    QVector<HwOutRoute> result;
    for (int s : spec) {
        // None is negative too, so it is tested before the inverted case. The complement lets
        // output 0 be inverted as well, which a minus sign could not: ~0 is -1, and -3 turns back
        // into 2.
        if (s == None)
            result.append(HwOutRoute {-1, false});
        else if (s < 0)
            result.append(HwOutRoute {~s, true});
        else
            result.append(HwOutRoute {s, false});
    }
    return result;
}

} // namespace

AmplifierCharacteristic::AmplifierCharacteristic(const ZUBDeviceConfigRepo *repository)
    : m_repository(repository)
{
    // Makes the pointer type known by name at run time, as queued signal connections need;
    // repeating it for each instance does no harm.
    qRegisterMetaType<const AmplifierCharacteristic *>("const AmplifierCharacteristic*");
}

const AmplifierCharacteristic::Table &AmplifierCharacteristic::table()
{
    static const Table t = buildTable();
    return t;
}

void AmplifierCharacteristic::setModuleType(int deviceTypeId, Zub::BridgingMode mode)
{
    m_deviceTypeId = deviceTypeId;
    // A type without any entry also ends in mode 0; its lookups then find nothing and isUserDac()
    // is true.
    m_mode = table().contains({deviceTypeId, mode}) ? mode : 0;
}

bool AmplifierCharacteristic::isBridgingModeSupportedForDevice(int deviceTypeId, Zub::BridgingMode mode) const
{
    return table().contains({deviceTypeId, mode});
}

const QVector<OutputCharacteristic> &AmplifierCharacteristic::selectedEntry() const
{
    // Static, so that the returned reference stays valid when there is no entry.
    static const QVector<OutputCharacteristic> none;
    const auto it = table().constFind({m_deviceTypeId, m_mode});
    return it == table().cend() ? none : it.value();
}

// The pointer goes into the static table, so a later setModuleType() does not invalidate it.
const OutputCharacteristic *AmplifierCharacteristic::output(int index) const
{
    const QVector<OutputCharacteristic> &entry = selectedEntry();
    return index >= 0 && index < entry.size() ? &entry.at(index) : nullptr;
}

bool AmplifierCharacteristic::isUserDac() const
{
    return selectedEntry().isEmpty();
}

bool AmplifierCharacteristic::isUserAmp() const
{
    const QVector<OutputCharacteristic> &entry = selectedEntry();
    // Looking at the first output is enough, since within each row of the table either all outputs
    // have power points or none has.
    return entry.isEmpty() || entry.first().powerByImpedance.isEmpty();
}

int AmplifierCharacteristic::nOutputs() const
{
    return selectedEntry().size();
}

double AmplifierCharacteristic::power(int index, double impedance) const
{
    const OutputCharacteristic *o = output(index);
    // Below a positive load the power has no finite value to give.
    if (!o || o->powerByImpedance.isEmpty() || !(impedance > 0) || !std::isfinite(impedance))
        return 0.0;
    const QMap<double, double> &points = o->powerByImpedance;
    // Voltage stays constant from here on, so power falls with the load: 900 W at 8 ohms gives 450
    // W at 16.
    const double lastZ = points.lastKey();
    const double lastP = points.last();
    // Constant output voltage beyond the last point, and on both sides of a single point.
    if (impedance >= lastZ || points.size() == 1)
        return lastP * lastZ / impedance;
    // The first point at or above the load, but at most the second-to-last one: a load between the first two points
    // of a three-point table takes the segment above.
    auto a = points.cbegin();
    // Stepping back two is possible because a single point has already returned above.
    const auto secondToLast = std::prev(points.cend(), 2);
    while (a != secondToLast && a.key() < impedance)
        ++a;
    const auto b = std::next(a);
    const double za = a.key(), pa = a.value(), zb = b.key(), pb = b.value();
    // With 2000 W at 4 ohms and 1550 W at 8, a load of 6 lies a third of the way in conductance
    // and gives 1700 W. Loads outside the chosen segment are extrapolated: 3 ohms on the points
    // 2.7, 4 and 8 uses 490 W and 245 W and gives about 653 W. The minimum impedance is not
    // applied here.
    return pb + (pa - pb) * (1.0 / impedance - 1.0 / zb) / (1.0 / za - 1.0 / zb);
}

double AmplifierCharacteristic::minImpedance(int index) const
{
    if (isUserAmp())
        return 0.0;
    const OutputCharacteristic *o = output(index);
    return o ? o->minImpedance : 0.0;
}

double AmplifierCharacteristic::voltageGain_dB(int index) const
{
    const OutputCharacteristic *o = output(index);
    return o ? o->voltageGain_dB : 0.0;
}

double AmplifierCharacteristic::dacOut_dBu(int index) const
{
    const OutputCharacteristic *o = output(index);
    return o ? o->dacOut_dBu : 0.0;
}

double AmplifierCharacteristic::maxVCorrection() const
{
    if (m_repository && m_repository->defaultPresetIdByDeviceId(m_deviceTypeId) == CorrectedPresetType)
        return CorrectedMaxV;
    return 1.0;
}

double AmplifierCharacteristic::maxV(int index) const
{
    const OutputCharacteristic *o = output(index);
    if (!o)
        return 0.0;
    // A level of 10.85 dBu gives about 2.70 V, or about 2.29 V with the divisor 1.1817.
    return std::pow(10.0, o->dacOut_dBu / 20.0) * DbuReference / maxVCorrection();
}

double AmplifierCharacteristic::adcIn_dBu() const
{
    // Type 64 gets its own level although the table has no entry for it; unknown types take the
    // default.
    switch (m_deviceTypeId) {
    case DolkDeviceType:
        return 0.0;
    case DspModuleDeviceType:
        return 28.47;
    default:
        return 22.88;
    }
}

// The position in the result is the hardware output, the value an index into the selected entry.
// In mode 1 type 136 gives 0, ~0, 1, 2: the first two hardware outputs share output 0, the second
// inverted, and the others carry outputs 1 and 2.
QVector<HwOutRoute> AmplifierCharacteristic::hwOutRouting() const
{
    const int type = m_deviceTypeId;
    const bool plain = m_mode == 0;
    // Types listed here without a bridged entry, such as 131, remain in mode 0 through
    // setModuleType(), so they get the plain routing.
    if (isOneOf(type, {128, 129, 131, 133, 138, 139, 141, 147, 150}))
        return plain ? routes({0, 1}) : routes({0, ~0});
    if (isOneOf(type, {130, 140, 146}))
        return routes({0});
    if (type == 132)
        return plain ? routes({0, 1, 2}) : routes({0, 1, ~1});
    if (type == 137) {
        if (plain)
            return routes({0, 1, 2});
        // Only mode 2 is left here. It describes six hardware outputs: output 0 appears three
        // times, once inverted, the fourth has no feed, and outputs 2 and 1 come in swapped order.
        return m_mode == 1 ? routes({0, 1, ~1}) : routes({0, 0, ~0, None, 2, 1});
    }
    if (isOneOf(type, {136, 145, 152, 153})) {
        switch (m_mode) {
        case 0:
            return routes({0, 1, 2, 3});
        case 1:
            return routes({0, ~0, 1, 2});
        case 2:
            return routes({0, 1, 2, ~2});
        case 3:
            return routes({0, ~0, 1, ~1});
        default:
            return {};
        }
    }
    // The third hardware output has no feed, so the last amplifier output appears at position 3.
    if (isOneOf(type, {142, 144, 148, 151}))
        return plain ? routes({0, 1, None, 2}) : routes({0, ~0, None, 1});
    if (isOneOf(type, {143, 149}))
        return plain ? routes({0, 1, 2, 3}) : routes({0, 1, 2, ~2});
    // Types 134 and 154 end here too, although their entries have four outputs.
    return {};
}
