#pragma once

#include <QMap>
#include <QObject>

#include <memory>

class AbstractPresetPreprocessor;
class DeviceData;
class DevicePreset;
class PresetBinaryFileMapperInterface;
class PresetDescription;

// Answers what the application knows about preset types (description, image mapper, preprocessor) and device types
// (number of components). One concrete repository lives from before the main window until after it; everything
// else refers to it by pointer without owning it.
class DeviceConfigRepo : public QObject
{
    Q_OBJECT

public:
    using DeviceTypeId = int;
    using PresetTypeId = int;

    explicit DeviceConfigRepo(QObject *parent = nullptr);
    ~DeviceConfigRepo() override;

    // None for a preset type the repository does not serve. Not owned.
    virtual const PresetDescription *configByPresetTypeId(PresetTypeId id) const = 0;
    // A new mapper between presets of the type and their device images.
    virtual std::unique_ptr<PresetBinaryFileMapperInterface>
    buildBinaryMapperForPresetTypeId(PresetTypeId id) const = 0;
    // Not owned.
    virtual const AbstractPresetPreprocessor *presetPreprocessor(int id) const = 0;

    // Configurable systems report their own count of components; other device types have a fixed one, 1 when the
    // type is not listed. A configurable system that claims none still has one, the component every device has.
    int nComponents(const DeviceData &deviceData) const;
    static bool isDeviceTypeConfigurableSystem(DeviceTypeId id);
    // The fixed counts by device type id.
    const QMap<DeviceTypeId, int> &componentCounts() const { return m_componentCounts; }

    // A preset with every item at its default, of a type the repository serves, owned by the parent. None for a
    // type it does not serve.
    DevicePreset *createEmptyPreset(PresetTypeId id, QObject *parent = nullptr) const;

private:
    QMap<DeviceTypeId, int> m_componentCounts;
};
