#pragma once

#include <QMap>
#include <QObject>

#include <memory>

class AbstractPresetPreprocessor;
class DeviceData;
class DevicePreset;
class PresetBinaryFileMapperInterface;
class PresetDescription;

// Answers, by preset type id, which description, binary mapper and preprocessor serve presets of that type, and by
// device type id, how many components (separately addressed signal processors) a device has. The application
// builds one concrete repository and hands it around by pointer; nobody else owns it.
class DeviceConfigRepo : public QObject
{
    Q_OBJECT

public:
    using DeviceTypeId = int;
    using PresetTypeId = int;

    // Type ids from here on name configurable systems, which tell their number of components themselves.
    static constexpr DeviceTypeId FirstConfigurableSystemTypeId = 256;

    explicit DeviceConfigRepo(QObject *parent = nullptr);
    ~DeviceConfigRepo() override;

    // None for an id the repository does not describe; not owned.
    virtual const PresetDescription *configByPresetTypeId(PresetTypeId id) const = 0;
    // A new mapper, owned by the caller.
    virtual std::unique_ptr<PresetBinaryFileMapperInterface>
    buildBinaryMapperForPresetTypeId(PresetTypeId id) const = 0;
    // Not owned.
    virtual const AbstractPresetPreprocessor *presetPreprocessor(int id) const = 0;

    // A configurable system's own claim; otherwise the count of its type id, 1 for a type id without one.
    int nComponents(const DeviceData &deviceData) const;
    static bool isDeviceTypeConfigurableSystem(DeviceTypeId id);
    // A new preset with every default child, on the description of the id, with that preset type id.
    // ConfigurationError "Preset has unsupported type id: %1" for an id the repository does not describe.
    DevicePreset *createEmptyPreset(PresetTypeId id, QObject *parent = nullptr) const;

private:
    QMap<DeviceTypeId, int> m_componentCounts;
};
