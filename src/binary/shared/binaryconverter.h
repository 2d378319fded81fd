#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class DeviceConfigRepo;
class DevicePreset;

// The one way between presets and device images: the repository's mapper for the preset's type id, or for the type
// id in the image's header, does the work. A mapper lives for one conversion.
class BinaryConverter : public QObject
{
    Q_OBJECT

public:
    // The repository is not owned and must outlive the converter.
    explicit BinaryConverter(const DeviceConfigRepo *repository, QObject *parent = nullptr);
    ~BinaryConverter() override;

    // TreeImportFailure "Preset has unsupported type id: %1" for a type without a mapper; the mapper's own failures
    // pass unchanged.
    QByteArray convertPresetToBinary(const DevicePreset *preset) const;
    // A new preset without parent. TreeImportFailure for an image shorter than its header (an empty one included),
    // for a type without a mapper and for an image the mapper cannot read.
    std::unique_ptr<DevicePreset> buildPresetFromBinary(const QByteArray &image) const;
    // The image under a new name, every other byte as it was; TreeImportFailure for an image it cannot read.
    QByteArray renamedImage(const QByteArray &image, const QString &name) const;

private:
    const DeviceConfigRepo *m_repository;
};
