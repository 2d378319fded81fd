/*
 * Turns one preset into the presets a particular device needs, working on copies so that the
 * source stays untouched. The flip runs on the whole preset before any split, and the split then
 * cuts whichever preset it is given into consecutive blocks of outputs. Unique pointers own the
 * intermediate results, and raw pointers go to the caller only once the work has succeeded.
 */
#include "presetpreprocessor.h"

#include "preset/deviceconfigrepo.h"
#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QString>

#include <memory>
#include <vector>

namespace Ryn {

namespace {

using namespace TuvTags;

constexpr int FlipOutputsFlag = 0;

QList<DevicePreset *> release(std::vector<std::unique_ptr<DevicePreset>> &presets)
{
    QList<DevicePreset *> result;
    // Reserving first means no append has to grow the list while ownership is being handed over.
    result.reserve(int(presets.size()));
    for (std::unique_ptr<DevicePreset> &preset : presets)
        result.append(preset.release());
    return result;
}

} // namespace

PresetPreprocessor::PresetPreprocessor(const DeviceConfigRepo *repo)
    : m_repo(repo)
{
}

PresetPreprocessor::~PresetPreprocessor() = default;

QList<DevicePreset *> PresetPreprocessor::process(const DevicePreset *preset, const DeviceData &deviceData) const
{
    const int n = m_repo->nComponents(deviceData);
    if (deviceData.isGenericFlagSet(FlipOutputsFlag)) {
        std::unique_ptr<DevicePreset> flipped(preset->clone(nullptr));
        flipOutputs(flipped.get());
        if (n < 2)
            return {flipped.release()};
        // The parts are built from the flipped clone, which is deleted on return.
        return split(flipped.get(), n);
    }
    if (n >= 2)
        return split(preset, n);
    return {};
}

void PresetPreprocessor::flipOutputs(DevicePreset *preset)
{
    qDebug() << "Flipping outputs...";
    TreeItem *device = preset->deviceItem();
    // The clones are made before the originals are removed and added back from last to first, so
    // outputs A, B, C become C, B, A.
    std::vector<std::unique_ptr<TreeItem>> copies;
    for (const TreeItem *output : device->childrenByXmlTag(Output))
        copies.emplace_back(output->clone());
    device->removeAllChildrenWithTag(Output);
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy)
        device->addChild(copy->release());
}

QList<DevicePreset *> PresetPreprocessor::split(const DevicePreset *preset, int n) const
{
    const int nOutputs = nPresetOutputs(preset);
    const int presetTypeId = preset->presetTypeId();
    const PresetDescription *description = m_repo->configByPresetTypeId(presetTypeId);
    // With n of 0 or less no part is built, so an unknown type id is not an error then.
    if (n > 0 && !description)
        throw ConfigurationError(QStringLiteral("Preset has unsupported type id: %1").arg(presetTypeId));

    // Owned here until every part is complete, so that a failure leaves nothing behind.
    std::vector<std::unique_ptr<DevicePreset>> parts;
    for (int p = 0; p < n; ++p) {
        auto part = std::make_unique<DevicePreset>(description);
        part->copyStateFrom(*preset);
        TreeItem *device = part->deviceItem();
        device->removeAllChildrenWithTag(Output);
        for (int j = 0; j < OutputsPerComponent; ++j) {
            // With 12 outputs and n = 2, part 1 copies sources 8 to 11; sources 12 to 15 do not
            // exist, so its last four outputs are muted defaults.
            const int source = p * OutputsPerComponent + j;
            if (source < nOutputs) {
                std::unique_ptr<TreeItem> copy(preset->outputItem(source)->clone());
                // Numbers restart in each part: source 9 is p = 1, j = 1 and becomes 2.
                if (copy->hasChild(Nr))
                    copy->setChildDataFromVariant(Nr, j + 1);
                // Checked while the copy is still owned here, so the throw frees it.
                if (!device->mayAdd(Output)) {
                    throw FailedChildCreationError(device->descriptionName(), Output,
                                                   QStringLiteral("Add not allowed."));
                }
                qDebug() << "part" << p << ", output:" << j + 1
                         << ", delay:" << copy->child(Delay, 0)->data().toDouble();
                device->addChild(copy.release());
            } else {
                device->createChild(Output)->setChildDataFromVariant(Mute, true);
            }
        }
        // The matrix follows the part's outputs, as it does for every other change of the device tree.
        part->routingMatrix()->setDimensions(part->nInputs(), part->nOutputs());
        part->setPresetTypeId(presetTypeId);
        parts.push_back(std::move(part));
    }
    return release(parts);
}

} // namespace Ryn
