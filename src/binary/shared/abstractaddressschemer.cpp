/*
 * Defined out of line; layouts can be deleted through the base.
 */
#include "abstractaddressschemer.h"

AbstractAddressSchemer::~AbstractAddressSchemer() = default;
