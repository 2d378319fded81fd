#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class DevicePreset;

// Turns the presets of one preset type into device images and back. Handed out by the device configuration
// repository, owned by the caller; it keeps no state between conversions.
class PresetBinaryFileMapperInterface
{
public:
    PresetBinaryFileMapperInterface() = default;
    PresetBinaryFileMapperInterface(const PresetBinaryFileMapperInterface &) = delete;
    PresetBinaryFileMapperInterface &operator=(const PresetBinaryFileMapperInterface &) = delete;

    // A new preset read from the image; TreeImportFailure when the image cannot be read, and then no preset is left.
    virtual std::unique_ptr<DevicePreset> binaryToPreset(const QByteArray &image) const = 0;
    virtual QByteArray presetToBinary(const DevicePreset *preset) const = 0;
    // The image with the preset's name replaced and every other byte kept: what an image holds is more than a preset
    // read from it can write back (a user preset's crossover biquads need its base preset).
    virtual QByteArray renamedImage(const QByteArray &image, const QString &name) const = 0;
    virtual ~PresetBinaryFileMapperInterface();
};
