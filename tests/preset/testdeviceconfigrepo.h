#pragma once

// A repository over the embedded descriptions with the application's preset type ids, and nothing else: no image
// mappers, one preprocessor that leaves presets as they are.

#include "embeddedpresetdescriptions.h"

#include "binary/shared/abstractpresetpreprocessor.h"
#include "binary/shared/presetbinaryfilemapperinterface.h"
#include "preset/deviceconfigrepo.h"

#include <QMap>

class TestDeviceConfigRepo : public DeviceConfigRepo
{
public:
    explicit TestDeviceConfigRepo(QObject *parent = nullptr)
        : DeviceConfigRepo(parent)
    {
        using namespace EmbeddedPresetDescriptions;
        m_descriptions = {{6500, &amplifier()}, {6503, &amplifier()},  {2000, &dspModuleFir()},
                          {6401, &dolk()},      {6501, &userPreset()}, {6502, &virtualMatrix()}};
    }

    // Serves one more preset type, for descriptions a test writes itself.
    void add(PresetTypeId id, const PresetDescription *description) { m_descriptions.insert(id, description); }

    const PresetDescription *configByPresetTypeId(PresetTypeId id) const override
    {
        return m_descriptions.value(id, nullptr);
    }
    std::unique_ptr<PresetBinaryFileMapperInterface> buildBinaryMapperForPresetTypeId(PresetTypeId) const override
    {
        return nullptr;
    }
    const AbstractPresetPreprocessor *presetPreprocessor(int) const override { return &m_preprocessor; }

private:
    class UnchangingPreprocessor : public AbstractPresetPreprocessor
    {
    public:
        QList<DevicePreset *> process(const DevicePreset *, const DeviceData &) const override { return {}; }
    };

    QMap<PresetTypeId, const PresetDescription *> m_descriptions;
    UnchangingPreprocessor m_preprocessor;
};
