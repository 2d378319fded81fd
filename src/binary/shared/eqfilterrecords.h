#pragma once

struct tBiquad;
struct tFilter;
class TreeItem;

// Copies "eq" and "filter" items of a preset tree into their image records and back. Numbers travel as the
// children's device integers cut to the field's width, flags as the children's values as bool. The writers expect
// zeroed records: the EQ type is ORed into the flags word.
namespace Shared {

void writeEQ(const TreeItem *eq, tBiquad &record);
void readEQ(TreeItem *eq, const tBiquad &record);
void writeFilter(const TreeItem *filter, tFilter &record);
void readFilter(TreeItem *filter, const tFilter &record);

} // namespace Shared
