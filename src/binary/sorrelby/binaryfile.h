#pragma once

#include "binary/shared/extendedbinaryfile.h"
#include "binary/sorrelby/addressschemer.h"
#include "binary/sorrelby/deviceblock.h"

namespace Sorrelby {

// A Sorrelby image: laid out by AddressSchemer, entered through DeviceBlock.
using BinaryFile = ExtendedBinaryFile<AddressSchemer, DeviceBlock>;

} // namespace Sorrelby
