#include "binarymapperbase.h"

namespace Shared {

BinaryMapperBase::BinaryMapperBase(const PresetDescription *description)
    : m_description(description)
{
}

BinaryMapperBase::~BinaryMapperBase() = default;

} // namespace Shared
