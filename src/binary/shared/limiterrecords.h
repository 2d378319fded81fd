#pragma once

class BandLimiterBlock;
class TreeItem;
struct tCompressor;
struct tLimiter;

// Copies limiter, band limiter and compressor items of a preset tree into their image records and back. Numbers
// travel as the children's device integers cut to the field's width, flags as the children's values as bool. The
// writers expect zeroed records: kinds and types are ORed into the flags. A numeric child that the item lacks fails
// with ChildNotFoundError; a missing boolean child counts as false when writing. Limiter records are read by
// Shared::BinaryMapperBase::readLimiter.
namespace Shared {

// The biquads that the item's "filter" children occupy: ceil(order / 2) each, from the order's own value.
int countFilterBiquads(const TreeItem *item);

// "peaklimiter" (kind 2), "rmslimiter" (kind 3) or any other limiter item, such as a power limiter (kind 1).
void writeLimiter(const TreeItem *limiter, tLimiter &record);

// "band-peaklimiter" or any other band limiter item (RMS). Its "eq" children go to the band's first biquads;
// TreeImportFailure, before anything is written, when they are more than the nBiquads slots the band has, so that
// no band limiter writes into the biquads of the next.
void writeBandLimiter(const TreeItem *bandLimiter, BandLimiterBlock block, int nBiquads);
// Nothing happens for a record without its present bit. The item's "eq" children are rebuilt from the band's
// nBiquads slots: one per slot that holds an EQ, in slot order.
void readBandLimiter(TreeItem *bandLimiter, BandLimiterBlock block, int nBiquads);

void writeCompressor(const TreeItem *compressor, tCompressor &record);
void readCompressor(TreeItem *compressor, const tCompressor &record);

} // namespace Shared
