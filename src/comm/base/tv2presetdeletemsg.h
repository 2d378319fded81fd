#pragma once

#include "comm/base/tv2presettransfermsg.h"

// The message body that names the stored preset to erase: laid out as the body of a preset transfer.
using tV2PresetDeleteMsg = tV2PresetTransferMsg;
