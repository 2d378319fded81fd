#pragma once

#include "preset/deviceconfigrepo.h"

#include <QMap>
#include <QString>

#include <memory>

class BinaryConverter;
class PresetDescription;
class TrivialPresetPreprocessor;
class UserPresetDescription;
class ZubPresetDescription;

// The application's repository: the five embedded descriptions by preset type id, the amplifier family's image
// mappers, one preprocessor that leaves presets as they are, and the device types with their default preset types
// and display names. Presets refer to its descriptions without owning them, so every preset must be gone before it.
class ZUBDeviceConfigRepo : public DeviceConfigRepo
{
    Q_OBJECT

public:
    // The description files, in this order: amplifier (":/config"), DSP module FIR export (":/vk5config"), DOLK
    // (":/dolkconfig"), user preset (":/userconfig"), system virtual matrix (":/vmconfig"). A file that cannot be
    // loaded stops the application.
    ZUBDeviceConfigRepo(const QString &amplifierPath, const QString &dspModuleFirPath, const QString &dolkPath,
                        const QString &userPresetPath, const QString &virtualMatrixPath, QObject *parent = nullptr);
    ~ZUBDeviceConfigRepo() override;

    // 6500 and 6503 amplifier, 2000 DSP module FIR export, 6401 DOLK, 6501 user preset, 6502 system virtual matrix;
    // none for any other id.
    const PresetDescription *configByPresetTypeId(PresetTypeId id) const override;
    // Factory mappers for 6401, 6500 and 6503, the user-preset mapper for 6501; TreeImportFailure "Preset has
    // unsupported type id: %1" for any other id.
    std::unique_ptr<PresetBinaryFileMapperInterface> buildBinaryMapperForPresetTypeId(PresetTypeId id) const override;
    // The same preprocessor for every id.
    const AbstractPresetPreprocessor *presetPreprocessor(int id) const override;

    // 0 for a device type not in the table.
    PresetTypeId defaultPresetIdByDeviceId(DeviceTypeId id) const;
    // None for a device type not in the table.
    const PresetDescription *defaultDescriptionByDeviceId(DeviceTypeId id) const;
    // Whether both device types lead to the same description (two unknown types both lead to none).
    bool isConversionPossible(DeviceTypeId a, DeviceTypeId b) const;
    // Empty for a device type not in the table.
    QString deviceNameByTypeId(DeviceTypeId id) const;

    // The converter over this repository, a child of it.
    BinaryConverter *binaryConverter() const { return m_converter; }

private:
    QMap<DeviceTypeId, PresetTypeId> m_presetTypeByDeviceType;
    QMap<DeviceTypeId, QString> m_deviceNames;
    // Destroyed in reverse order: the preprocessor first, then the descriptions from the last one made.
    std::unique_ptr<ZubPresetDescription> m_amplifier;
    std::unique_ptr<ZubPresetDescription> m_dspModuleFir;
    std::unique_ptr<ZubPresetDescription> m_dolk;
    std::unique_ptr<UserPresetDescription> m_userPreset;
    std::unique_ptr<PresetDescription> m_virtualMatrix;
    std::unique_ptr<TrivialPresetPreprocessor> m_preprocessor;
    BinaryConverter *m_converter;
};
