#pragma once

#include "binary/shared/tfile.h"

#include <QtGlobal>

// The layout of one image of a device family for one preset: where each block lies (image offsets) and how large
// the image is. A family schemer computes everything in its constructor; totalSize starts with the header and
// ends as the size of the whole image. A family without some block answers 0 for its position and count.
class AbstractAddressSchemer
{
public:
    AbstractAddressSchemer() = default;
    AbstractAddressSchemer(const AbstractAddressSchemer &) = default;
    AbstractAddressSchemer &operator=(const AbstractAddressSchemer &) = default;
    virtual ~AbstractAddressSchemer();

    virtual quint8 nInputs() const = 0;
    virtual quint8 nOutputs() const = 0;
    virtual quint8 nGroups() const = 0;
    virtual quint8 nHardwareoutputs() const = 0;
    virtual quint8 nBiquadsInput() const = 0;
    virtual quint8 nBiquadsOutput() const = 0;
    virtual quint8 nLimiterInput() const = 0;
    virtual quint8 nLimiterOutput() const = 0;
    virtual quint32 posDeviceBlock() const = 0;
    virtual quint32 posNameBlock() const = 0;
    virtual quint32 posGroupBlock() const = 0;
    virtual quint32 posInputBiquadBlock(quint8 input) const = 0;
    virtual quint32 posInputLimiterBlock(quint8 input) const = 0;
    virtual quint32 posInputName(quint8 input) const = 0;
    virtual quint32 posInputFirBlock(quint8 input) const = 0;

    quint32 totalSize() const { return m_totalSize; }

protected:
    // The running image size while the family constructor lays the blocks out.
    quint32 m_totalSize = tFile::Size;
};
