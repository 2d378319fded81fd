/*
 * Lays out the root record of an image from the positions an AddressSchemer computes, and reads
 * and writes the preset name through the record's name pointer.
 */
#include "deviceblock.h"

#include "binary/shared/itemvalues.h"
#include "binary/sorrelby/addressschemer.h"
#include "binary/sorrelby/namefield.h"

namespace Sorrelby {

void DeviceBlock::init(const AddressSchemer &schemer)
{
    tDeviceSetup &record = *raw();
    record.inputs = schemer.posInputs();
    record.outputs = schemer.posOutputs();
    record.routingMatrix = schemer.posRoutingMatrix();
    record.name = schemer.posNameBlock();
    record.openMicControllers = schemer.posOpenMicControllers();
    record.nOpenMicControllers = schemer.nOpenMicControllers();
    // input(i) and output(o) find their records through the pointers stored above, so these loops
    // must come after those assignments.
    for (int i = 0; i < schemer.nInputs(); ++i)
        input(i).init(schemer, quint8(i));
    for (int o = 0; o < schemer.nOutputs(); ++o)
        output(o).init(schemer, quint8(o));
}

QString DeviceBlock::name() const
{
    return NameField::read(resolve(raw()->name, 0, NameField::Size));
}

void DeviceBlock::setName(const QString &name)
{
    // A rename writes only this field, past the checks of a whole preset's image.
    NameField::write(resolve(raw()->name, 0, NameField::Size), Shared::deviceName(name, QStringLiteral("device/name")));
}

} // namespace Sorrelby
