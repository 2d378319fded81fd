#pragma once

#include "binary/shared/lefield.h"
#include "binary/shared/structwrapperbase.h"
#include "binary/sorrelby/inputblock.h"
#include "binary/sorrelby/outputblock.h"
#include "binary/sorrelby/tdevicesetup.h"
#include "binary/sorrelby/tinput.h"
#include "binary/sorrelby/topenmiccontroller.h"
#include "binary/sorrelby/toutput.h"

#include <QString>
#include <QtGlobal>

namespace Sorrelby {

class AddressSchemer;

// The root record of a Sorrelby image and the way to every other block. Array accessors check only that the element
// lies inside the image; which indices the arrays have is the header's business.
class DeviceBlock : public StructWrapperBase<tDeviceSetup>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // Lays out a fresh image: the device record's pointers and controller count, then the pointers of every input
    // and output record.
    void init(const AddressSchemer &schemer);

    quint8 sampleRate() const { return raw()->sampleRate; }
    void setSampleRate(quint8 value) { raw()->sampleRate = value; }
    quint8 groupNo() const { return raw()->groupNo; }
    void setGroupNo(quint8 value) { raw()->groupNo = value; }
    quint8 nOpenMicControllers() const { return raw()->nOpenMicControllers; }

    // The preset name.
    QString name() const;
    void setName(const QString &name);

    tInput *rawInput(int i) const { return resolve<tInput>(raw()->inputs, i); }
    InputBlock input(int i) const { return wrap<InputBlock>(raw()->inputs, i); }
    tOutput *rawOutput(int o) const { return resolve<tOutput>(raw()->outputs, o); }
    OutputBlock output(int o) const { return wrap<OutputBlock>(raw()->outputs, o); }
    // Routing word k, input-major: input i and output o at o + i x nOutputs.
    LeUInt16 &routingMatrix(int k) const { return *resolve<LeUInt16>(raw()->routingMatrix, k); }
    tOpenMicController &openMicController(int c) const
    {
        return *resolve<tOpenMicController>(raw()->openMicControllers, c);
    }
};

} // namespace Sorrelby
