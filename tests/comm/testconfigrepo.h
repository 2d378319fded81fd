#pragma once

class ZUBDeviceConfigRepo;

// The application's device configuration repository with its binary converter, loaded once per test program.
ZUBDeviceConfigRepo &testConfigRepo();
