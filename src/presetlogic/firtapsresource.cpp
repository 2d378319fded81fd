/*
 * Has the taps of all output items counted over the checker's groups of parallel outputs, against
 * a limit that depends on the preset type.
 */
#include "firtapsresource.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"
#include "presetlogic/resourcechecker.h"

FirTapsResource::FirTapsResource(const ResourceChecker *checker)
    : m_checker(checker)
{
}

int FirTapsResource::usedAmount() const
{
    const DevicePreset *preset = m_checker->preset();
    return TreeItemHelper::countParallelResources(preset->deviceItem()->childrenByXmlTag(TuvTags::Output),
                                                  m_checker->parallelOutputs(), TreeItemHelper::nTaps);
}

int FirTapsResource::totalAmount() const
{
    // The preset is asked on each call, so the limit follows the checker's current preset.
    return m_checker->preset()->presetTypeId() == ResourceChecker::DspModulePresetType ? 5200 : 2048;
}
