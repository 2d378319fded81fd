#pragma once

class PresetDescription;

namespace Shared {

// The second base of every family mapper: the description of the mapper's preset type, not owned.
class BinaryMapperBase
{
public:
    explicit BinaryMapperBase(const PresetDescription *description);
    BinaryMapperBase(const BinaryMapperBase &) = delete;
    BinaryMapperBase &operator=(const BinaryMapperBase &) = delete;
    virtual ~BinaryMapperBase();

    const PresetDescription *presetDescription() const { return m_description; }

private:
    const PresetDescription *m_description;
};

} // namespace Shared
