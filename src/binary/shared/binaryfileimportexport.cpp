/*
 * Each export converts the preset to an image before writeFile is reached, and the C variant also
 * passes the image through cSource to turn it into text. A failed save comes back as false, while
 * a failed conversion travels on as an exception. Import has only exceptions: it reads the whole
 * file first and then lets the converter build the preset.
 */
#include "binaryfileimportexport.h"

#include "binary/shared/binaryconverter.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "tools/filesaver.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace {

constexpr int WordSize = 4;
constexpr int EntriesPerLine = 4;

} // namespace

BinaryFileImportExport::BinaryFileImportExport(const DeviceConfigRepo *repository)
    : m_converter(std::make_unique<BinaryConverter>(repository))
{
}

BinaryFileImportExport::~BinaryFileImportExport() = default;

bool BinaryFileImportExport::writeFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (FileSaver::save(path, bytes, &error))
        return true;
    qWarning().noquote() << "Cannot write" << path << ":" << error;
    return false;
}

bool BinaryFileImportExport::exportToFile(const DevicePreset *preset, const QString &path) const
{
    return writeFile(path, m_converter->convertPresetToBinary(preset));
}

bool BinaryFileImportExport::exportToCFile(const DevicePreset *preset, const QString &path, bool reverseBytes) const
{
    return writeFile(path, cSource(m_converter->convertPresetToBinary(preset), reverseBytes));
}

std::unique_ptr<DevicePreset> BinaryFileImportExport::importFromFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TreeImportFailure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray image = file.readAll();
    // readAll returns whatever it got even when reading broke off, so only the error state tells a
    // partial read from a short file.
    if (file.error() != QFileDevice::NoError)
        throw TreeImportFailure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return m_converter->buildPresetFromBinary(image);
}

QByteArray BinaryFileImportExport::cSource(const QByteArray &image, bool reverseBytes)
{
    // Rounds up: 10 bytes give (10 + 3) / 4 = 3 words, the last of 2 bytes; an empty image gives
    // 0.
    const int nWords = (image.size() + WordSize - 1) / WordSize;
    QByteArray text("unsigned int array[] = {\n");
    // An entry takes 12 characters, plus a newline after every fourth, so 13 is enough; the 100
    // covers the closing text.
    text.reserve(text.size() + nWords * 13 + 100);
    for (int i = 0; i < nWords; ++i) {
        QByteArray word = image.mid(i * WordSize, WordSize);
        // Bytes 01 02 03 04 print as 0x01020304, or reversed as 0x04030201. A short last word is
        // reversed within its own bytes, without padding.
        if (reverseBytes)
            std::reverse(word.begin(), word.end());
        text += "0x";
        text += word.toHex();
        text += i % EntriesPerLine == EntriesPerLine - 1 ? " ,\n" : " ,";
    }
    const QByteArray length = QByteArray::number(nWords, 16).rightJustified(8, '0');
    text += "}; \n\n unsigned long array_length = 0x" + length;
    text += ";\n\n #define ARRAY_LENGTH 0x" + length;
    text += "\n\n";
    return text;
}
