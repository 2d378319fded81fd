#pragma once

#include "presetlogic/abstractzubcontextsource.h"

#include <QStringList>

#include <memory>

class ZUBDeviceConfigRepo;

// A project stand-in for the amplifier context: a chosen device type and a measurement list made of the SPK files
// of one folder (ids 1, 2, ... in file-name order; id 0 is the flat measurement). The files carry no delay or
// voltage, so every measurement reads 0 ms and 1 V.
class SpkFolderSource : public AbstractZubContextSource
{
public:
    SpkFolderSource(int deviceTypeId, const QString &folder, const ZUBDeviceConfigRepo *repository);
    ~SpkFolderSource() override;

    int deviceTypeId() const override { return m_deviceTypeId; }
    bool hasMeasurement(int id) const override { return id >= 0 && id <= m_files.size(); }
    double measurementDelay(int) const override { return 0.0; }
    double measurementVoltage(int) const override { return 1.0; }
    const AmplifierCharacteristic *amplifierCharacteristic() const override { return m_characteristic.get(); }

    const QStringList &files() const { return m_files; }

private:
    int m_deviceTypeId;
    QStringList m_files;
    std::unique_ptr<AmplifierCharacteristic> m_characteristic;
};
