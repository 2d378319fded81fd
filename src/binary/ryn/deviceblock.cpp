/*
 * Fills the device record with the offsets and counts of the schemer and gives access to the
 * preset name. The record has to be initialised before its inputs, outputs or name are used,
 * because they are reached through the offsets stored in it.
 */
#include "deviceblock.h"

#include "binary/ryn/addressschemer.h"
#include "binary/ryn/namefield.h"
#include "binary/shared/itemvalues.h"

namespace Ryn {

void DeviceBlock::init(const AddressSchemer &schemer)
{
    tDeviceSetup &device = *raw();
    device.inputs = schemer.posInputs();
    device.outputs = schemer.posOutputs();
    device.powerLimiter = schemer.posPowerLimiter();
    device.beamParameters = schemer.posBeamParameters();
    device.name = schemer.posNameBlock();
    device.hardwareInputs = schemer.posHardwareInputs();
    device.nBeams = schemer.nBeams();
    device.nHardwareInputs = schemer.nHardwareInputs();
    device.nBiquadsBandLimiterOutput = schemer.nBiquadsBandLimiterOutput();
    // input(i) and output(o) follow the offsets stored above, so these loops must come after them.
    for (quint8 i = 0; i < schemer.nInputs(); ++i)
        input(i).init(schemer, i);
    for (quint8 o = 0; o < schemer.nOutputs(); ++o)
        output(o).init(schemer, o);
}

// Asks for the full field of 24 bytes, since reading may scan and writing clears all of it.
char *DeviceBlock::nameField() const
{
    return resolve(raw()->name, 0, NameField::Size);
}

QString DeviceBlock::name() const
{
    return NameField::read(nameField());
}

void DeviceBlock::setName(const QString &name)
{
    // A rename writes only this field, past the checks of a whole preset's image.
    NameField::write(nameField(), Shared::deviceName(name, QStringLiteral("device/name")));
}

} // namespace Ryn
