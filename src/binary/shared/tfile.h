#pragma once

#include "binary/shared/lefield.h"

#include <QtGlobal>

#include <cstddef>

// The 60-byte header at offset 0 of every preset image. Pointers are 32-bit addresses; address A lies at image
// offset A - baseAddress.
struct tFile
{
    static constexpr int Size = 60;
    // Status flags (statusFlags).
    static constexpr quint16 CompleteFlag = 0x8000;
    static constexpr quint16 BiquadsCalculatedFlag = 0x4000;

    LeUInt32 baseAddress;
    LeUInt32 size; // image bytes after the header
    LeUInt32 fileVersion;
    LeUInt32 firmwareVersion;
    LeUInt32 nameBlock;
    LeUInt32 groupBlock;
    LeUInt32 deviceBlock;
    LeUInt32 presetTypeId;
    quint8 reserved[15];
    quint8 basePresetIdx;
    LeUInt16 nGroups;
    LeUInt16 statusFlags;
    quint8 nBiquadsInput;
    quint8 nBiquadsOutput;
    quint8 nLimiterInput;
    quint8 nLimiterOutput;
    quint8 nInputs;
    quint8 nOutputs;
    quint8 nUnits;
    quint8 nHardwareoutputs;
};

static_assert(sizeof(tFile) == tFile::Size, "tFile is 60 bytes");
static_assert(offsetof(tFile, nameBlock) == 0x10 && offsetof(tFile, presetTypeId) == 0x1C
                  && offsetof(tFile, basePresetIdx) == 0x2F && offsetof(tFile, statusFlags) == 0x32
                  && offsetof(tFile, nBiquadsInput) == 0x34 && offsetof(tFile, nHardwareoutputs) == 0x3B,
              "tFile layout");
