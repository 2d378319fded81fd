/*
 * Helpers for reading image records back into a preset tree: one finds or makes the item for a
 * record, the other copies a limiter record into an item.
 */
#include "binarymapperbase.h"

#include "binary/shared/tlimiter.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

namespace Shared {

TreeItem *nthChildOrNew(TreeItem *parent, const QString &tag, int n)
{
    const QList<TreeItem *> children = parent->childrenByXmlTag(tag);
    if (n < children.size())
        return children.at(n);
    // With two children present, n = 2 creates the third but n = 3 gives null, so records must be
    // visited in ascending order and callers must handle null.
    if (n == children.size() && parent->mayAdd(tag))
        return parent->createChild(tag);
    return nullptr;
}

BinaryMapperBase::BinaryMapperBase(const PresetDescription *description)
    : m_description(description)
{
}

BinaryMapperBase::~BinaryMapperBase() = default;

void BinaryMapperBase::readLimiter(TreeItem *limiter, const tLimiter &record) const
{
    using namespace TuvTags;
    if (!record.isPresent())
        return;
    const bool isPeak = record.kind() == tLimiter::PeakLimiter;
    // Both kinds keep this number in the same record field; the kind alone decides which child
    // receives it.
    limiter->setChildDataFromBinaryImported(isPeak ? QString(AttackRate) : QString(Timeconstant),
                                            quint16(record.attackRate));
    limiter->setChildDataFromBinaryImported(ReleaseRate, quint16(record.releaseRate));
    limiter->setChildDataFromVariant(Active, (record.flags & tLimiter::ActiveFlag) != 0);
    if (isPeak)
        limiter->setChildDataFromVariant(Lookahead, (record.flags & tLimiter::LookaheadFlag) != 0);
    limiter->setChildDataFromBinaryImported(Powerthreshold, quint16(record.powerThreshold));
}

} // namespace Shared
