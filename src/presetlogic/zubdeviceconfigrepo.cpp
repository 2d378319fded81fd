/*
 * Maps device types to preset types and preset types to descriptions and image mappers. A lookup
 * by device goes through the table to a preset type id and from there through configByPresetTypeId
 * to one of five descriptions, which are created once in the constructor and handed out as plain
 * pointers. Because each description exists only once, comparing pointers is enough to tell
 * whether two devices share one. An unknown id yields 0, null or an empty name, except when a
 * mapper is requested, which throws.
 */
#include "zubdeviceconfigrepo.h"

#include "binary/shared/binaryconverter.h"
#include "binary/shared/trivialpresetpreprocessor.h"
#include "binary/zubbin/presetbinaryfilemapper.h"
#include "binary/zubbin/userpresetbinaryfilemapper.h"
#include "preset/qelexception.h"
#include "presetlogic/userpresetdescription.h"
#include "presetlogic/zubpresetdescription.h"

namespace {

// Preset type ids.
constexpr int AmplifierPresetType = 6500;
// Amplifiers whose presets are amplifier presets of a type of their own.
constexpr int AmplifierPresetTypeB = 6503;
constexpr int DspModuleFirPresetType = 2000;
constexpr int DolkPresetType = 6401;
// No row of the device table uses this type or the virtual matrix type, so a device never leads to
// them by default; they are reached by preset type id alone.
constexpr int UserPresetType = 6501;
constexpr int VirtualMatrixPresetType = 6502;

// One row of the device table. The preset type has to be one of the ids above, or the device ends
// up without a description.
struct DeviceType
{
    int typeId;
    int presetTypeId;
    const char *name;
};

// Every amplifier model the application knows, with the preset type its presets have.
constexpr DeviceType DeviceTypes[] = {
    {128, 6500, "ZUB A2-600"},     {129, 6500, "ZUB A2-1200"},
    {130, 6500, "ZUB A2-2400"},    {131, 6500, "ZUB A4-600"},
    {132, 6500, "ZUB A4-1200"},    {133, 6500, "ZUB A4-2400"},
    {134, 2000, "VK5 DSP Module"}, {135, 6500, "ZUB A4-4000"},
    {136, 6500, "ZUB A8-600"},     {137, 6500, "ZUB A8-1200"},
    {138, 6500, "ZUB A2-600 N"},   {139, 6500, "ZUB A2-1200 N"},
    {140, 6500, "ZUB M2-400"},     {141, 6500, "ZUB M2-800"},
    {142, 6500, "ZUB M2-1600"},    {143, 6500, "ZUB M2-3200"},
    {144, 6500, "ZUB M4-400"},     {145, 6500, "ZUB M4-800"},
    {146, 6500, "ZUB M2-400 D"},   {147, 6500, "ZUB M2-800 D"},
    {148, 6500, "ZUB M2-1600 D"},  {149, 6500, "ZUB M2-3200 D"},
    {150, 6500, "ZUB M4-1600"},    {151, 6500, "ZUB M4-400 D"},
    {152, 6500, "ZUB M4-800 D"},   {153, 6500, "ZUB A4-1200 N"},
    {154, 6503, "ZUB A4-2400 X"},  {64, 6401, "DOLK"},
};

} // namespace

// The converter gets this repository while the two device maps are still empty, since they are
// filled in the body; its constructor must not look up device types.
ZUBDeviceConfigRepo::ZUBDeviceConfigRepo(const QString &amplifierPath, const QString &dspModuleFirPath,
                                         const QString &dolkPath, const QString &userPresetPath,
                                         const QString &virtualMatrixPath, QObject *parent)
    : DeviceConfigRepo(parent)
    , m_amplifier(std::make_unique<ZubPresetDescription>(amplifierPath))
    , m_dspModuleFir(std::make_unique<ZubPresetDescription>(dspModuleFirPath))
    , m_dolk(std::make_unique<ZubPresetDescription>(dolkPath))
    , m_userPreset(std::make_unique<UserPresetDescription>(userPresetPath))
    , m_virtualMatrix(std::make_unique<PresetDescription>(virtualMatrixPath))
    , m_preprocessor(std::make_unique<TrivialPresetPreprocessor>())
    , m_converter(new BinaryConverter(this, this))
{
    // A type id listed twice would silently take its preset type, and below its name, from the
    // later row, as insert replaces an existing entry.
    for (const DeviceType &type : DeviceTypes)
        m_presetTypeByDeviceType.insert(type.typeId, type.presetTypeId);
    for (const DeviceType &type : DeviceTypes)
        m_deviceNames.insert(type.typeId, QString::fromLatin1(type.name));
}

// Defined here, where the types held by the unique_ptr members are complete. The converter is a
// QObject child and is deleted by the base class after those members, so its destructor must not
// touch the descriptions.
ZUBDeviceConfigRepo::~ZUBDeviceConfigRepo() = default;

const PresetDescription *ZUBDeviceConfigRepo::configByPresetTypeId(PresetTypeId id) const
{
    switch (id) {
    case AmplifierPresetType:
    // Both amplifier preset types share one description object, which is what makes devices of the
    // two types convertible into each other.
    case AmplifierPresetTypeB:
        return m_amplifier.get();
    case DspModuleFirPresetType:
        return m_dspModuleFir.get();
    case DolkPresetType:
        return m_dolk.get();
    case UserPresetType:
        return m_userPreset.get();
    case VirtualMatrixPresetType:
        return m_virtualMatrix.get();
    default:
        return nullptr;
    }
}

std::unique_ptr<PresetBinaryFileMapperInterface>
ZUBDeviceConfigRepo::buildBinaryMapperForPresetTypeId(PresetTypeId id) const
{
    // Having a description does not imply having a mapper: 2000 and 6502 are known to
    // configByPresetTypeId but end in the exception here.
    switch (id) {
    case AmplifierPresetType:
    case AmplifierPresetTypeB:
    case DolkPresetType:
        return std::make_unique<ZubBin::PresetBinaryFileMapper>(configByPresetTypeId(id));
    case UserPresetType:
        return std::make_unique<ZubBin::UserPresetBinaryFileMapper>(m_userPreset.get());
    default:
        throw TreeImportFailure(QStringLiteral("Preset has unsupported type id: %1").arg(id));
    }
}

const AbstractPresetPreprocessor *ZUBDeviceConfigRepo::presetPreprocessor(int) const
{
    return m_preprocessor.get();
}

DeviceConfigRepo::PresetTypeId ZUBDeviceConfigRepo::defaultPresetIdByDeviceId(DeviceTypeId id) const
{
    // The fallback 0 matches no case in configByPresetTypeId, so an unknown device also gets no
    // description.
    return m_presetTypeByDeviceType.value(id, 0);
}

const PresetDescription *ZUBDeviceConfigRepo::defaultDescriptionByDeviceId(DeviceTypeId id) const
{
    // Device 64, for example, leads to preset type 6401 and so to the DOLK description.
    return configByPresetTypeId(defaultPresetIdByDeviceId(id));
}

bool ZUBDeviceConfigRepo::isConversionPossible(DeviceTypeId a, DeviceTypeId b) const
{
    // Two unknown types share "no description", which converts nothing.
    const PresetDescription *description = defaultDescriptionByDeviceId(a);
    // Devices 128 (type 6500) and 154 (type 6503) both lead to the amplifier description and can
    // be converted; 128 and 134 (type 2000) cannot.
    return description && description == defaultDescriptionByDeviceId(b);
}

QString ZUBDeviceConfigRepo::deviceNameByTypeId(DeviceTypeId id) const
{
    return m_deviceNames.value(id);
}
