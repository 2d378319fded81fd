/*
 * Gives transports that need no socket choice an empty default.
 */
#include "comm/base/abstractdataexchanger.h"

void AbstractDataExchanger::redetermineBestSocket(const AbstractDEProtocol *, const DeviceCommand &) { }
