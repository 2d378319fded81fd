#include "binaryconverter.h"

#include "binary/shared/genericbinaryfile.h"
#include "binary/shared/presetbinaryfilemapperinterface.h"
#include "preset/deviceconfigrepo.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

namespace {

std::unique_ptr<PresetBinaryFileMapperInterface> mapperFor(const DeviceConfigRepo *repository, int presetTypeId)
{
    std::unique_ptr<PresetBinaryFileMapperInterface> mapper
        = repository->buildBinaryMapperForPresetTypeId(presetTypeId);
    // A repository that hands out nothing instead of refusing gets the same answer as one that refuses.
    if (!mapper)
        throw TreeImportFailure(QStringLiteral("Preset has unsupported type id: %1").arg(presetTypeId));
    return mapper;
}

} // namespace

BinaryConverter::BinaryConverter(const DeviceConfigRepo *repository, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
{
}

BinaryConverter::~BinaryConverter() = default;

QByteArray BinaryConverter::convertPresetToBinary(const DevicePreset *preset) const
{
    return mapperFor(m_repository, preset->presetTypeId())->presetToBinary(preset);
}

QByteArray BinaryConverter::renamedImage(const QByteArray &image, const QString &name) const
{
    const GenericBinaryFile file(image);
    return mapperFor(m_repository, int(file.fileBlock().presetTypeId()))->renamedImage(image, name);
}

std::unique_ptr<DevicePreset> BinaryConverter::buildPresetFromBinary(const QByteArray &image) const
{
    // The header refuses an image too short to hold it before reading any of it.
    const GenericBinaryFile file(image);
    const int presetTypeId = int(file.fileBlock().presetTypeId());
    return mapperFor(m_repository, presetTypeId)->binaryToPreset(image);
}
