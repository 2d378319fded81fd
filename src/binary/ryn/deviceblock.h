#pragma once

#include "binary/ryn/inputblock.h"
#include "binary/ryn/outputblock.h"
#include "binary/ryn/tbeamparameter.h"
#include "binary/ryn/tdevicesetup.h"
#include "binary/ryn/thardwareinput.h"
#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tlimiter.h"

#include <QString>
#include <QtGlobal>

namespace Ryn {

class AddressSchemer;

// The device record of a Ryn image, the way into all its other blocks.
class DeviceBlock : public StructWrapperBase<tDeviceSetup>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // Write path: every pointer and count of the device record, then init of every input and output.
    void init(const AddressSchemer &schemer);

    InputBlock input(int i) const { return wrap<InputBlock>(raw()->inputs, i); }
    tInput *rawInput(int i) const { return resolve<tInput>(raw()->inputs, i); }
    OutputBlock output(int i) const { return wrap<OutputBlock>(raw()->outputs, i); }
    tOutput *rawOutput(int i) const { return resolve<tOutput>(raw()->outputs, i); }
    tBeamParameter *beamParameter(int i) const { return resolve<tBeamParameter>(raw()->beamParameters, i); }
    tHardwareInput *hardwareInput(int i) const { return resolve<tHardwareInput>(raw()->hardwareInputs, i); }
    tLimiter *rawLimiter() const { return resolve<tLimiter>(raw()->powerLimiter); }

    // The preset name. TreeImportFailure "Name misses 0 termination" for a field without NUL.
    QString name() const;
    void setName(const QString &name);

    quint8 sampleRate() const { return raw()->sampleRate; }
    void setSampleRate(quint8 value) { raw()->sampleRate = value; }
    quint8 algorithmId() const { return raw()->algorithmId; }
    void setAlgorithmId(quint8 value) { raw()->algorithmId = value; }
    quint8 slsType() const { return raw()->slsType; }
    void setSlsType(quint8 value) { raw()->slsType = value; }
    quint8 nBeams() const { return raw()->nBeams; }
    quint8 nHardwareInputs() const { return raw()->nHardwareInputs; }
    quint8 nBiquadsBandLimiterOutput() const { return raw()->nBiquadsBandLimiterOutput; }

private:
    char *nameField() const;
};

} // namespace Ryn
