/*
 * Holds routing crosspoints as one vector of items per input and announces edits through
 * entryChanged. The single-field setters share setField(), which emits only on a change, while
 * setData() writes the whole item and emits once. Reads and edits check their indices with
 * isInside(), so a new matrix ignores the setters until setDimensions() or copyStateFrom() has
 * given it a size.
 */
#include "routingmatrix.h"

#include "preset/tuvtags.h"

#include <algorithm>

RoutingMatrix::RoutingMatrix(QObject *parent)
    : QObject(parent)
{
}

RoutingMatrix *RoutingMatrix::clone(QObject *parent) const
{
    auto *copy = new RoutingMatrix(parent);
    copy->copyStateFrom(*this);
    return copy;
}

void RoutingMatrix::copyStateFrom(const RoutingMatrix &other)
{
    m_items = other.m_items;
}

bool RoutingMatrix::isInside(int input, int output) const
{
    return input >= 0 && output >= 0 && input < inputCount() && output < outputCount();
}

const RoutingItem &RoutingMatrix::routingItem(int input, int output) const
{
    // The returned reference must outlive the call, so all reads outside the matrix share this one
    // default item.
    static const RoutingItem outside;
    if (!isInside(input, output))
        return outside;
    return m_items.at(input).at(output);
}

template<typename Setter, typename Value>
bool RoutingMatrix::setField(int input, int output, Setter setter, Value value)
{
    if (!isInside(input, output))
        return false;
    // The non-const operator[] detaches shared storage first, so a matrix that got its items
    // through copyStateFrom() is not altered along with this one.
    const bool changed = (m_items[input][output].*setter)(value);
    if (changed)
        emit entryChanged(input, output);
    return changed;
}

bool RoutingMatrix::setGain(int input, int output, double gain)
{
    return setField(input, output, &RoutingItem::setGain, gain);
}

bool RoutingMatrix::setDelay(int input, int output, double delay)
{
    return setField(input, output, &RoutingItem::setDelay, delay);
}

bool RoutingMatrix::setOnOffState(int input, int output, bool on)
{
    return setField(input, output, &RoutingItem::setOnOffState, on);
}

bool RoutingMatrix::setExcludeFromDelay(int input, int output, bool exclude)
{
    return setField(input, output, &RoutingItem::setExcludeFromDelay, exclude);
}

bool RoutingMatrix::setData(int input, int output, double gain, double delay, bool on, bool excludeFromDelay)
{
    if (!isInside(input, output))
        return false;
    RoutingItem &item = m_items[input][output];
    item.setGain(gain);
    item.setDelay(delay);
    item.setOnOffState(on);
    item.setExcludeFromDelay(excludeFromDelay);
    // Emitted after the last field is stored, so a directly connected slot sees the complete new
    // item.
    emit entryChanged(input, output);
    return true;
}

void RoutingMatrix::setDimensions(int nInputs, int nOutputs)
{
    nInputs = std::max(nInputs, 0);
    nOutputs = std::max(nOutputs, 0);
    // Leave shared storage shared when nothing changes.
    if (nInputs == inputCount() && (nInputs == 0 || nOutputs == outputCount()))
        return;
    // Added rows start empty and get their length in the loop: going from 2x2 to 3x4 appends one
    // empty row, then brings all three to 4 items.
    m_items.resize(nInputs);
    for (QVector<RoutingItem> &outputs : m_items) {
        if (outputs.size() != nOutputs)
            outputs.resize(nOutputs);
    }
}

TreeItemAddress RoutingMatrix::addressForItem(int input, int output)
{
    return TreeItemAddress {Tag, TuvTags::Input, input, TuvTags::Output, output, Tag};
}

bool RoutingMatrix::hasAddress(const TreeItemAddress &address) const
{
    // Accepts only the four-level shape that addressForItem() builds; the two inner levels then
    // carry the indices.
    if (address.levelCount() != 4 || address.firstTag() != Tag || address.lastTag() != Tag)
        return false;
    return isInside(address.positionOf(TuvTags::Input), address.positionOf(TuvTags::Output));
}

QVariant RoutingMatrix::readValue(const TreeItemAddress &address) const
{
    const int input = address.positionOf(TuvTags::Input);
    const int output = address.positionOf(TuvTags::Output);
    if (!isInside(input, output))
        return {};
    // The variant holds a copy, so later edits to the matrix do not show in it.
    return QVariant::fromValue(m_items.at(input).at(output));
}
