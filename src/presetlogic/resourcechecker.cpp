#include "resourcechecker.h"

#include "preset/devicepreset.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetdescription.h"
#include "presetlogic/zubpresethelper.h"

ResourceChecker::ResourceChecker(const DevicePreset *preset)
    : m_preset(preset)
    , m_firTaps(this)
    , m_biquads(this)
{
}

bool ResourceChecker::isOkay() const
{
    for (const AbstractResource *resource :
         {static_cast<const AbstractResource *>(&m_firTaps), static_cast<const AbstractResource *>(&m_biquads)}) {
        // Compared as used / total <= 1 without dividing, so an exhausted budget of 0 does not divide by zero.
        if (resource->usedAmount() > resource->totalAmount())
            return false;
    }
    return true;
}

QList<QSet<int>> ResourceChecker::parallelOutputs() const
{
    using namespace TuvTags;
    const int nOutputs = m_preset->nOutputs();
    QList<QSet<int>> groups;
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
