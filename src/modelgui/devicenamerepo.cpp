/*
 * Gives the abstract naming interface its defaulted virtual destructor, defined out of line.
 */
#include "modelgui/devicenamerepo.h"

DeviceNameRepo::~DeviceNameRepo() = default;
