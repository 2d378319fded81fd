/*
 * Compares a preset's counts with those of an image layout and throws at the first excess, naming
 * the item concerned.
 */
#include "layoutfit.h"

#include "binary/zubbin/addressschemer.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

namespace ZubBin {

namespace LayoutFit {

void check(const DevicePreset *preset, const TreeItem *item, const QString &what, int needed, int available)
{
    // An exact fit passes: 10 of 10 is accepted, 11 of 10 throws.
    if (needed <= available)
        return;
    throw TreeImportFailure(QStringLiteral("Too many %1 for %2: %3, the image holds %4")
                                .arg(what, preset->addressForItem(item).toString())
                                .arg(needed)
                                .arg(available));
}

void checkInputEqs(const DevicePreset *preset, const AddressSchemer &layout)
{
    // Special and plain EQs count alike, since both take a slot of the same input.
    for (const TreeItem *input : preset->deviceItem()->childrenByXmlTag(TuvTags::Input))
        check(preset, input, QStringLiteral("EQs"), input->childCountByXmlTag(TuvTags::Eq), layout.nBiquadsInput());
}

} // namespace LayoutFit

} // namespace ZubBin
