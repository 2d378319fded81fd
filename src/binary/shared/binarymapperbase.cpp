#include "binarymapperbase.h"

#include "binary/shared/tlimiter.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

namespace Shared {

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
    limiter->setChildDataFromBinaryImported(isPeak ? QString(AttackRate) : QString(Timeconstant),
                                            quint16(record.attackRate));
    limiter->setChildDataFromBinaryImported(ReleaseRate, quint16(record.releaseRate));
    limiter->setChildDataFromVariant(Active, (record.flags & tLimiter::ActiveFlag) != 0);
    if (isPeak)
        limiter->setChildDataFromVariant(Lookahead, (record.flags & tLimiter::LookaheadFlag) != 0);
    limiter->setChildDataFromBinaryImported(Powerthreshold, quint16(record.powerThreshold));
}

} // namespace Shared
