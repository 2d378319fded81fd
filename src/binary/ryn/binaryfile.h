#pragma once

#include "binary/ryn/addressschemer.h"
#include "binary/ryn/deviceblock.h"
#include "binary/shared/extendedbinaryfile.h"

namespace Ryn {

using BinaryFile = ExtendedBinaryFile<AddressSchemer, DeviceBlock>;

} // namespace Ryn
