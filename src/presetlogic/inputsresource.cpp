/*
 * Measures input use by counting the input items directly under the preset's device, read afresh
 * on each call, against a fixed budget of four.
 */
#include "presetlogic/inputsresource.h"

#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/resourcechecker.h"

InputsResource::InputsResource(const ResourceChecker *checker)
    : m_checker(checker)
{
}

int InputsResource::usedAmount() const
{
    return m_checker->preset()->nChildren(TreeItemAddress {TuvTags::Device}, TuvTags::Input);
}

int InputsResource::totalAmount() const
{
    return 4;
}
