#pragma once

class PresetDescription;
class QString;
class TreeItem;
struct tLimiter;

namespace Shared {

// The n-th child with the tag; the next one is made when the parent has exactly n and may take another. None
// otherwise. Readers use it for records that a preset may hold beyond the children a new item starts with.
TreeItem *nthChildOrNew(TreeItem *parent, const QString &tag, int n);

// The second base of every family mapper: the description of the mapper's preset type, not owned.
class BinaryMapperBase
{
public:
    explicit BinaryMapperBase(const PresetDescription *description);
    BinaryMapperBase(const BinaryMapperBase &) = delete;
    BinaryMapperBase &operator=(const BinaryMapperBase &) = delete;
    virtual ~BinaryMapperBase();

    const PresetDescription *presetDescription() const { return m_description; }

    // Fills a limiter item from its record; a record without its present bit leaves the item as it is. A peak
    // limiter (kind 2) gives attack rate and look-ahead, every other kind a time constant.
    void readLimiter(TreeItem *limiter, const tLimiter &record) const;

private:
    const PresetDescription *m_description;
};

} // namespace Shared
