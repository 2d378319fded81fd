/*
 * Defines the interface's virtual destructor out of line, once for every includer.
 */
#include "comm/base/abstractheader.h"

AbstractHeader::~AbstractHeader() = default;
