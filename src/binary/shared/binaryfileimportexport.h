#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class BinaryConverter;
class DeviceConfigRepo;
class DevicePreset;

// Device images of presets as files: the image itself, or C source that defines it as an array of 32-bit words.
// Exports replace a file only once the new one is completely written; a preset that cannot be converted throws, as
// the converter does, and writes nothing.
class BinaryFileImportExport
{
public:
    // The repository is not owned and must outlive this object.
    explicit BinaryFileImportExport(const DeviceConfigRepo *repository);
    ~BinaryFileImportExport();
    BinaryFileImportExport(const BinaryFileImportExport &) = delete;
    BinaryFileImportExport &operator=(const BinaryFileImportExport &) = delete;

    // False, after a warning naming the file and the reason, when the file could not be written.
    bool exportToFile(const DevicePreset *preset, const QString &path) const;
    // The image as cSource text; reverseBytes as there.
    bool exportToCFile(const DevicePreset *preset, const QString &path, bool reverseBytes) const;
    // A new preset without parent; TreeImportFailure when the file cannot be read or holds no readable image.
    std::unique_ptr<DevicePreset> importFromFile(const QString &path) const;

    // The C definition of an image: "unsigned int array[]" of its bytes taken four at a time (the last word may be
    // shorter), four entries a line, then its length as "array_length" and "ARRAY_LENGTH". Each entry shows its
    // bytes in image order, or reversed (the value of the little-endian word) with reverseBytes.
    static QByteArray cSource(const QByteArray &image, bool reverseBytes);

private:
    static bool writeFile(const QString &path, const QByteArray &bytes);

    std::unique_ptr<BinaryConverter> m_converter;
};
