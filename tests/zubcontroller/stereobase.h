#pragma once

#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "support/factorypresetbuilder.h"

#include <memory>

namespace ControllerTest {

// A factory preset with inputs of the given types (ids of the input-name table) and six outputs, the first two the
// user's.
inline std::unique_ptr<DevicePreset> baseWithInputTypes(const ZUBDeviceConfigRepo &repo, const QVector<int> &inputTypes)
{
    using namespace TuvTags;
    auto base = FactoryPresetBuilder::make(repo, inputTypes.size(), 6, QStringLiteral("Stereo"));
    const QStringList names = base->presetDescription()->itemDescriptionByXmlTag(Inputtype)->valueList();
    for (int n = 0; n < inputTypes.size(); ++n)
        FactoryPresetBuilder::set(base.get(), TreeItemAddress {TuvTags::Device, 0, Input, n, Inputtype, 0},
                                  names.at(inputTypes.at(n)));
    for (int k = 0; k < 2; ++k)
        FactoryPresetBuilder::set(base.get(), TreeItemAddress {TuvTags::Device, 0, Output, k, IsSpecial, 0}, true);
    return base;
}

} // namespace ControllerTest
