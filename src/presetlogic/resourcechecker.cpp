/*
 * Compares what a preset uses of four resources with what the device offers, and lists the outputs
 * that run on the processor. Each resource holds a pointer back to the checker and reads the
 * preset through it, so nothing is cached here. The yes-or-no answer and the status text both go
 * through fits, so they agree on what counts as exceeded.
 */
#include "resourcechecker.h"

#include "preset/devicepreset.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetdescription.h"
#include "presetlogic/zubpresethelper.h"

#include <QPair>
#include <QStringList>

// The resources receive this checker while it is still being built, so their constructors must not
// ask it for members that are declared after them.
ResourceChecker::ResourceChecker(const DevicePreset *preset)
    : m_preset(preset)
    , m_delayMem(this)
    , m_firTaps(this)
    , m_biquads(this)
    , m_inputs(this)
{
}

bool ResourceChecker::isOkay() const
{
    const AbstractResource *const resources[] = {&m_firTaps, &m_biquads, &m_inputs, &m_delayMem};
    for (const AbstractResource *resource : resources) {
        if (!fits(*resource))
            return false;
    }
    return true;
}

bool ResourceChecker::fits(const AbstractResource &resource)
{
    // Dividing as double lets a total of 0 yield infinity or NaN, and both fail the comparison.
    // Integer division would also round 5 / 4 down to 1 and accept it.
    const double ratio = double(resource.usedAmount()) / double(resource.totalAmount());
    return ratio <= 1.0;
}

QString ResourceChecker::exceededResources() const
{
    const QPair<QString, const AbstractResource *> resources[] = {{QStringLiteral("FIR Taps"), &m_firTaps},
                                                                  {QStringLiteral("Biquads"), &m_biquads},
                                                                  {QStringLiteral("Inputs"), &m_inputs},
                                                                  {QStringLiteral("Delay Mem"), &m_delayMem}};
    QStringList exceeded;
    for (const auto &resource : resources) {
        if (!fits(*resource.second)) {
            exceeded << QStringLiteral("%1 %2 / %3")
                            .arg(resource.first)
                            .arg(resource.second->usedAmount())
                            .arg(resource.second->totalAmount());
        }
    }
    return exceeded.join(QStringLiteral(", "));
}

QList<QSet<int>> ResourceChecker::parallelOutputs() const
{
    using namespace TuvTags;
    const int nOutputs = m_preset->nOutputs();
    QList<QSet<int>> groups;
    // Once a map exists it alone decides, even if no entry survives the range test. With 4
    // outputs, the map 0, 0, 5 gives {0}, {0} and drops the 5.
    if (m_preset->hasAddress(TreeItemAddress {Device, OutputMap})) {
        for (int output :
             readIntValues(m_preset, TreeItemBatchAddress {Device, OutputMap, TreeItemBatchAddress::Wildcard {}})) {
            if (output >= 0 && output < nOutputs)
                groups.append({output});
        }
        return groups;
    }
    for (int output = 0; output < nOutputs; ++output) {
        if (Zub::isOutputReal(m_preset, output) && !Zub::isOutputOff(m_preset, output))
            groups.append({output});
    }
    return groups;
}
