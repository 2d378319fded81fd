#pragma once

#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/itemvalues.h"
#include "binary/shared/limiterrecords.h"
#include "binary/shared/tbiquad.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QString>
#include <QtGlobal>

#include <functional>

// Writes an input or output item into the input or output block of a family image. The children that all families
// share are written here; every other child goes to the family's callback, which answers whether it wrote it.
//
// Device integers go through Shared::deviceInteger, which refuses what the field cannot hold.
// An input block offers setDelay and setGain (uint16); setHardwareinput, setAnalogInputSensitivity,
// setAnalogInputSenseMin and setAnalogInputSenseMax (uint8); rawBiquad(int slot) (a tBiquad); and its record's
// 16-bit flags word through setFlag(quint16 bit, bool on). An output block offers setDelay, setGain, setExtGain,
// setMaxV, setImpedance and setMaxW (uint16), setName (text), rawBiquad and setFlag.
namespace Shared {

// Bits of the flags word of input and output records.
namespace ChannelFlag {
constexpr quint16 Present = 0x8000;
constexpr quint16 PhaseInversion = 0x4000;
constexpr quint16 Mute = 0x2000;
constexpr quint16 PhantomPower = 0x1000; // inputs
constexpr quint16 IgnoredByPowerLimiter = 0x1000; // outputs
constexpr quint16 Highpass = 0x0800;
constexpr quint16 Attenuate = 0x0400;
constexpr quint16 AutoRange = 0x0200;
} // namespace ChannelFlag

// (tag, child) -> whether the family wrote the child.
using ChildWriter = std::function<bool(const QString &tag, const TreeItem *child)>;

namespace Detail {

using Shared::deviceInteger;

// The children that inputs and outputs share; false for any other. The EQs follow the slots kept free for the
// sections of the channel's filters. A slot index that reaches the channel's slot count would write into the next
// channel's biquads: refused.
template<typename Block>
bool writeChannelChild(const TreeItem *channel, const QString &tag, const TreeItem *child, Block &block, int &slot,
                       int nBiquadSlots, const char *kind)
{
    using namespace TuvTags;
    if (tag == Delay) {
        block.setDelay(deviceInteger<quint16>(child));
    } else if (tag == Gain) {
        block.setGain(deviceInteger<quint16>(child));
    } else if (tag == Mute) {
        block.setFlag(ChannelFlag::Mute, child->data().toBool());
    } else if (tag == PhaseInversion) {
        block.setFlag(ChannelFlag::PhaseInversion, child->data().toBool());
    } else if (tag == Eq) {
        if (slot >= nBiquadSlots) {
            throw TreeImportFailure(QStringLiteral("%1 %2 needs more than its %3 biquad slots")
                                        .arg(QLatin1String(kind))
                                        .arg(channel->position() + 1)
                                        .arg(nBiquadSlots));
        }
        writeEQ(child, *block.rawBiquad(slot));
        ++slot;
    } else if (tag != Nr) {
        return false;
    }
    return true;
}

} // namespace Detail

template<typename InputBlock>
void writeInput(const TreeItem *input, InputBlock block, int nBiquadSlots, const ChildWriter &writeChild)
{
    using namespace TuvTags;
    block.setFlag(ChannelFlag::Present, true);
    int slot = countFilterBiquads(input);
    for (const TreeItem *child : input->childItems()) {
        const QString tag = child->xmlTag();
        if (Detail::writeChannelChild(input, tag, child, block, slot, nBiquadSlots, "Input"))
            continue;
        const bool on = child->data().toBool();
        if (tag == PhantomPower) {
            block.setFlag(ChannelFlag::PhantomPower, on);
        } else if (tag == Highpass) {
            block.setFlag(ChannelFlag::Highpass, on);
        } else if (tag == Attenuate) {
            block.setFlag(ChannelFlag::Attenuate, on);
        } else if (tag == AutoRange) {
            block.setFlag(ChannelFlag::AutoRange, on);
        } else if (tag == Hardwareinput) {
            block.setHardwareinput(Shared::deviceInteger<quint8>(child));
        } else if (tag == Sensitivity) {
            block.setAnalogInputSensitivity(Shared::deviceInteger<quint8>(child));
        } else if (tag == SensitivityMin) {
            block.setAnalogInputSenseMin(Shared::deviceInteger<quint8>(child));
        } else if (tag == SensitivityMax) {
            block.setAnalogInputSenseMax(Shared::deviceInteger<quint8>(child));
        } else if (!writeChild(tag, child)) {
            qWarning().noquote() << "Ignoring item with tag" << tag << "(child of input)";
        }
    }
}

template<typename OutputBlock>
void writeOutput(const TreeItem *output, OutputBlock block, int nBiquadSlots, const ChildWriter &writeChild)
{
    using namespace TuvTags;
    using Detail::deviceInteger;
    block.setFlag(ChannelFlag::Present, true);
    int slot = countFilterBiquads(output);
    for (const TreeItem *child : output->childItems()) {
        const QString tag = child->xmlTag();
        if (Detail::writeChannelChild(output, tag, child, block, slot, nBiquadSlots, "Output"))
            continue;
        if (tag == Extgain) {
            block.setExtGain(deviceInteger<quint16>(child));
        } else if (tag == Maxv) {
            block.setMaxV(deviceInteger<quint16>(child));
        } else if (tag == Impedance) {
            block.setImpedance(deviceInteger<quint16>(child));
        } else if (tag == Maxw) {
            block.setMaxW(deviceInteger<quint16>(child));
        } else if (tag == Ignoredbypowerlimiter) {
            block.setFlag(ChannelFlag::IgnoredByPowerLimiter, child->data().toBool());
        } else if (tag == Name) {
            block.setName(Shared::deviceName(child));
        } else if (!writeChild(tag, child)) {
            qDebug().noquote() << "Ignoring item with tag" << tag << "(child of output)";
        }
    }
}

} // namespace Shared
