/*
 * Supplies the output port names and the icon by which an amplifier differs from other devices.
 */
#include "system/model/amplifierobject.h"

#include "modelgui/qelgui.h"

AmplifierObject::AmplifierObject(AbstractPersistentObjectsModel *model, QSqlRecord record,
                                 const ZUBDeviceConfigRepo *repo)
    : DeviceObject(model, std::move(record), repo)
{
}

QStringList AmplifierObject::availableOutputs() const
{
    QStringList ports;
    // Numbering starts at 0, so the ports run from "hilevel.0" to "hilevel.5".
    for (int i = 0; i < 6; ++i)
        ports << QStringLiteral("hilevel.%1").arg(i);
    return ports;
}

QIcon AmplifierObject::icon() const
{
    return QelGui::icon(QStringLiteral(":/systemamp.png"));
}
