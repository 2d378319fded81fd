#pragma once

#include "system/model/deviceobject.h"

// A DSP amplifier of a designer project: six high-level outputs, no inputs.
class AmplifierObject : public DeviceObject
{
    Q_OBJECT
public:
    AmplifierObject(AbstractPersistentObjectsModel *model, QSqlRecord record, const ZUBDeviceConfigRepo *repo);

    QStringList availableOutputs() const override;
    QIcon icon() const override;
};
