#pragma once

class DevicePreset;
class TreeItemAddress;

// The value at the address as an int, for editors that read a value that may not exist: the default when there is
// no preset, the address is empty or the preset lacks it; 0 when the value held does not convert to an int.
int readPresetValueOr(const DevicePreset *preset, const TreeItemAddress &address, int defaultValue);
