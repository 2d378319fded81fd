#pragma once

class DevicePreset;
class TreeItemAddress;

// The boolean at the address, or the default when there is no preset, no address or no such item. A value that is
// not a boolean is converted; one that does not convert reads as false.
bool readBoolOrDefault(const DevicePreset *preset, const TreeItemAddress &address, const bool &defaultValue);
