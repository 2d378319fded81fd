/*
 * Moves limiter, band limiter and compressor settings between preset tree items and image records.
 * The item's tag picks the type bits of a limiter record, and with them whether its one time field
 * holds an attack rate or a time constant; reading a band limiter goes the other way, from the
 * type bits to the child to fill. The EQs of a band pass through writeEQ and readEQ, one biquad
 * slot each. Limiter writers finish by setting the present bit, while a compressor has none and is
 * copied unconditionally.
 */
#include "limiterrecords.h"

#include "binary/shared/bandlimiterblock.h"
#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/flagfield.h"
#include "binary/shared/itemvalues.h"
#include "binary/shared/tcompressor.h"
#include "binary/shared/tlimiter.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QString>

#include <cmath>

namespace Shared {

namespace {

using Shared::deviceInteger;
using Shared::flagValue;

} // namespace

int countFilterBiquads(const TreeItem *item)
{
    int n = 0;
    // Dividing by 2.0 keeps the fraction that ceil needs: order 3 gives 1.5 and so 2 biquads,
    // order 4 also gives 2, and order 0 none.
    for (const TreeItem *filter : item->childrenByXmlTag(TuvTags::Filter))
        n += int(std::ceil(filter->child(TuvTags::Order, 0)->data().toDouble() / 2.0));
    return n;
}

void writeLimiter(const TreeItem *limiter, tLimiter &record)
{
    using namespace TuvTags;
    const QString tag = limiter->xmlTag();
    quint8 kind;
    if (tag == Peaklimiter) {
        record.attackRate = deviceInteger<quint16>(limiter, AttackRate);
        record.powerThreshold = deviceInteger<quint16>(limiter, Powerthreshold);
        // Only peak limiters have this child read; the other kinds leave the bit as it was.
        if (flagValue(limiter, Lookahead))
            record.flags |= tLimiter::LookaheadFlag;
        kind = tLimiter::PeakLimiter;
    } else {
        record.attackRate = deviceInteger<quint16>(limiter, Timeconstant);
        record.powerThreshold = deviceInteger<quint16>(limiter, Powerthreshold);
        // Any tag but the two named ones ends up as a power limiter, whose time constant shares
        // the attackRate field.
        kind = tag == Rmslimiter ? tLimiter::RmsLimiter : tLimiter::PowerLimiter;
    }
    // Kinds 1, 2 and 3 become 0x20, 0x40 and 0x60. Leftover bits would merge: 0x20 already in the
    // flags turns a peak limiter's 0x40 into 0x60, which reads as RMS.
    record.flags |= quint8(kind << tLimiter::KindShift);
    record.releaseRate = deviceInteger<quint16>(limiter, ReleaseRate);
    if (flagValue(limiter, Active))
        record.flags |= tLimiter::ActiveFlag;
    record.flags |= tLimiter::PresentFlag;
}

void writeBandLimiter(const TreeItem *bandLimiter, BandLimiterBlock block, int nBiquads)
{
    using namespace TuvTags;
    const QList<TreeItem *> eqs = bandLimiter->childrenByXmlTag(Eq);
    if (eqs.size() > nBiquads) {
        throw TreeImportFailure(
            QStringLiteral("Band limiter has %1 EQs but only %2 biquad slots").arg(eqs.size()).arg(nBiquads));
    }
    if (bandLimiter->xmlTag() == BandPeaklimiter) {
        block.setTimeconstant(deviceInteger<quint16>(bandLimiter, AttackRate));
        block.setLimiterType(BandLimiterBlock::PeakLimiter);
        block.setFlag(tBandLimiter::LookaheadFlag, flagValue(bandLimiter, Lookahead));
    } else {
        block.setTimeconstant(deviceInteger<quint16>(bandLimiter, Timeconstant));
        block.setLimiterType(BandLimiterBlock::RmsLimiter);
    }
    // EQ i goes to slot i. Slots beyond the last EQ are not touched, so one still marked as an EQ
    // there would be read back as a child.
    for (int i = 0; i < eqs.size(); ++i)
        writeEQ(eqs.at(i), *block.rawBiquad(i));
    block.setPowerThreshold(deviceInteger<quint16>(bandLimiter, Powerthreshold));
    block.setReleaseRate(deviceInteger<quint16>(bandLimiter, ReleaseRate));
    block.setFlag(tBandLimiter::ActiveFlag, flagValue(bandLimiter, Active));
    block.setFlag(tBandLimiter::PresentFlag, true);
}

void readBandLimiter(TreeItem *bandLimiter, BandLimiterBlock block, int nBiquads)
{
    using namespace TuvTags;
    if (!block.isPresent())
        return;
    // The record has a single time field, so the type decides which child receives it.
    switch (block.limiterType()) {
    case BandLimiterBlock::RmsLimiter:
        bandLimiter->setChildDataFromBinaryImported(Timeconstant, block.timeconstant());
        break;
    case BandLimiterBlock::PeakLimiter:
        bandLimiter->setChildDataFromBinaryImported(AttackRate, block.timeconstant());
        bandLimiter->setChildDataFromVariant(Lookahead, (block.flags() & tBandLimiter::LookaheadFlag) != 0);
        break;
    // Another type value sets no time child, but the settings below are still read.
    default:
        break;
    }
    bandLimiter->setChildDataFromBinaryImported(ReleaseRate, block.releaseRate());
    bandLimiter->setChildDataFromBinaryImported(Powerthreshold, block.powerThreshold());
    bandLimiter->setChildDataFromVariant(Active, (block.flags() & tBandLimiter::ActiveFlag) != 0);
    // Clearing first keeps a repeated read from appending a second set of EQs.
    bandLimiter->removeAllChildrenWithTag(Eq);
    for (int i = 0; i < nBiquads; ++i) {
        const tBiquad &biquad = *block.rawBiquad(i);
        // Passing takes flags of at least 0xC000, so a slot with only the used bit, 0x8000, is
        // skipped. Gaps vanish: EQs in slots 0 and 2 become two adjacent children, and writing
        // them again fills slots 0 and 1.
        if (biquad.isEqSlot())
            readEQ(bandLimiter->createChild(Eq), biquad);
    }
}

void writeCompressor(const TreeItem *compressor, tCompressor &record)
{
    using namespace TuvTags;
    record.attack = deviceInteger<quint16>(compressor, Attack);
    record.release = deviceInteger<quint16>(compressor, Release);
    record.threshold = deviceInteger<quint8>(compressor, Threshold);
    // Flags go through setFlag with their value instead of being ORed in when true, as
    // writeLimiter does.
    setFlag(record.flags, tCompressor::ActiveFlag, flagValue(compressor, Active));
    setFlag(record.flags, tCompressor::AutoGainFlag, flagValue(compressor, AutoGainFlag));
    record.ratio = deviceInteger<quint8>(compressor, Ratio);
}

void readCompressor(TreeItem *compressor, const tCompressor &record)
{
    using namespace TuvTags;
    // The explicit quint16 turns the little-endian field into a plain host number; the one-byte
    // fields below need no conversion.
    compressor->setChildDataFromBinaryImported(Attack, quint16(record.attack));
    compressor->setChildDataFromBinaryImported(Release, quint16(record.release));
    compressor->setChildDataFromBinaryImported(Threshold, record.threshold);
    compressor->setChildDataFromVariant(Active, (record.flags & tCompressor::ActiveFlag) != 0);
    compressor->setChildDataFromVariant(AutoGainFlag, (record.flags & tCompressor::AutoGainFlag) != 0);
    compressor->setChildDataFromBinaryImported(Ratio, record.ratio);
}

} // namespace Shared
