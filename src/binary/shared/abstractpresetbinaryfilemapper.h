#pragma once

#include "binary/shared/presetbinaryfilemapperinterface.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <memory>

// The conversions of every family, written once over the family's file type (an ExtendedBinaryFile). The family
// supplies the layout of a preset's image, an empty preset of its type and the two directions of the mapping.
template<typename Binary> class AbstractPresetBinaryFileMapper : public PresetBinaryFileMapperInterface
{
public:
    using BinaryFile = Binary;
    using Schemer = typename Binary::SchemerType;

    // A tree error while the preset is filled becomes TreeImportFailure "Failed to build tree."; other failures
    // pass unchanged. Whatever leaves, the half-built preset is gone.
    std::unique_ptr<DevicePreset> binaryToPreset(const QByteArray &image) const override
    {
        std::unique_ptr<DevicePreset> preset = createDevicePreset();
        const Binary file(image);
        try {
            mapFileToPreset(preset.get(), file);
        } catch (const TreeItemError &error) {
            qWarning().noquote() << "Failed to read binary:" << error.message();
            throw TreeImportFailure(QStringLiteral("Failed to build tree."));
        }
        return preset;
    }

    QByteArray presetToBinary(const DevicePreset *preset) const override
    {
        Binary file(schemerForPreset(preset));
        mapPresetToFile(preset, file);
        return file.data();
    }

    QByteArray renamedImage(const QByteArray &image, const QString &name) const override
    {
        Binary file(image);
        file.deviceBlock().setName(name);
        return file.data();
    }

    ~AbstractPresetBinaryFileMapper() override = default;

    virtual Schemer schemerForPreset(const DevicePreset *preset) const = 0;
    // Without parent or preset context.
    virtual std::unique_ptr<DevicePreset> createDevicePreset() const = 0;
    virtual void mapFileToPreset(DevicePreset *preset, const Binary &file) const = 0;
    // The file is freshly built from schemerForPreset of the same preset.
    virtual void mapPresetToFile(const DevicePreset *preset, Binary &file) const = 0;
};
