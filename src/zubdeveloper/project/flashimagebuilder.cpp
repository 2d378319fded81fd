/*
 * Builds a flash image file from a loader and a list of presets by running an external tool.
 * build() first checks sizes and looks up the tool and loader, then converts each preset into a
 * file of a temporary folder, runs the tool on them and checks what it wrote. The output grows in
 * a temporary file beside the target and takes its place only in the last step, so each earlier
 * failure leaves the target alone. Failures go through fail(), which keeps the reason for
 * errorString().
 */
#include "zubdeveloper/project/flashimagebuilder.h"

#include "binary/shared/binaryconverter.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "tools/filesaver.h"
#include "tools/toolprocess.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

FlashImageBuilder::FlashImageBuilder(const DeviceConfigRepo *repo)
    : m_repo(repo)
{
}

QString FlashImageBuilder::loaderFileName(DeviceConfigRepo::DeviceTypeId deviceTypeId)
{
    return deviceTypeId == DolkDeviceTypeId ? QStringLiteral("dolk_v1.0.ldr") : QStringLiteral("zub_v1.0.ldr");
}

int FlashImageBuilder::flashSizeMbit(DeviceConfigRepo::DeviceTypeId deviceTypeId, int configuredMbit)
{
    if (deviceTypeId == DolkDeviceTypeId) {
        qDebug() << "Assuming flash size" << DolkFlashSizeMbit << "MBit for DOLK device";
        return DolkFlashSizeMbit;
    }
    return configuredMbit;
}

// Counts whole slots behind PresetOffset. For 2 MBit that is (262144 - 65536) / 16384 = 12; a
// flash that ends at or before the offset takes none. The product is formed in 64 bits because a
// large configured size would overflow an int.
int FlashImageBuilder::presetCapacity(int flashSizeMbit)
{
    const qint64 size = qint64(flashSizeMbit) * BytesPerMbit;
    return size <= PresetOffset ? 0 : int((size - PresetOffset) / PresetSlotSize);
}

// Each preset file is read as raw bytes starting at address 0, so its offset is its slot's
// address: 65536 for the first, 81920 for the second. For 2 MBit the fill runs from 0x30000 up to,
// but not including, 0x40000. It only fills addresses without data, so presets from the ninth on,
// which lie in that range, are kept.
QStringList FlashImageBuilder::arguments(const QString &loader, const QStringList &presetFiles, quint32 flashSize,
                                         const QString &output)
{
    QStringList args {QStringLiteral("("), loader, QStringLiteral("-intel")};
    for (int i = 0; i < presetFiles.size(); ++i) {
        args << presetFiles.at(i) << QStringLiteral("-binary") << QStringLiteral("-bit-reverse")
             << QStringLiteral("-offset") << QString::number(PresetOffset + PresetSlotSize * quint32(i));
    }
    args << QStringLiteral(")") << QStringLiteral("-fill") << QStringLiteral("0xff")
         << QStringLiteral("0x") + QString::number(FillStart, 16)
         << QStringLiteral("0x") + QString::number(flashSize, 16) << QStringLiteral("-o") << output
         << QStringLiteral("-binary");
    return args;
}

// Returns false so that a caller can record the reason and leave in one statement.
bool FlashImageBuilder::fail(const QString &reason)
{
    qWarning().noquote() << "Flash image not built:" << reason;
    m_error = reason;
    return false;
}

bool FlashImageBuilder::build(const QList<const DevicePreset *> &presets, DeviceConfigRepo::DeviceTypeId deviceTypeId,
                              int configuredFlashSizeMbit, const QString &linkOrFile)
{
    // Written in the place of a link, the image would leave the file the link points to as it was.
    const QString fileName = FileSaver::linkTarget(linkOrFile);
    m_error.clear();
    const int sizeMbit = flashSizeMbit(deviceTypeId, configuredFlashSizeMbit);
    const qint64 flashSize = qint64(sizeMbit) * BytesPerMbit;
    // The fill range must not be empty, and the size must fit the 32-bit parameter of arguments().
    // So 1 MBit (131072 bytes) is refused, 2 MBit passes, and 32768 MBit is one byte too large.
    if (flashSize <= FillStart || flashSize > 0xFFFFFFFFLL)
        return fail(QStringLiteral("A flash of %1 MBit cannot hold a flash image.").arg(sizeMbit));
    const int capacity = presetCapacity(sizeMbit);
    if (presets.size() > capacity) {
        return fail(QStringLiteral("The project's %1 presets do not fit into a flash of %2 MBit, which takes at most "
                                   "%3 presets.")
                        .arg(presets.size())
                        .arg(sizeMbit)
                        .arg(capacity));
    }
    const QString program = m_locator.findProgram(QLatin1String(ToolName));
    if (program.isEmpty()) {
        return fail(QStringLiteral("The program %1 was not found next to the application or on the search path.")
                        .arg(QLatin1String(ToolName)));
    }
    const QString loaderName = loaderFileName(deviceTypeId);
    const QString loader = m_locator.findDataFile(loaderName);
    if (loader.isEmpty()) {
        return fail(QStringLiteral("The loader file %1 was not found next to the application or in its data folder.")
                        .arg(loaderName));
    }

    // The folder and the preset files in it are deleted when this object goes out of scope, on
    // whichever return.
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("Cannot create a temporary folder: %1").arg(folder.errorString()));
    BinaryConverter converter(m_repo);
    QStringList presetFiles;
    for (int row = 0; row < presets.size(); ++row) {
        const DevicePreset *preset = presets.at(row);
        if (!preset)
            return fail(QStringLiteral("The preset in row %1 cannot be read.").arg(row + 1));
        QByteArray image;
        try {
            image = converter.convertPresetToBinary(preset);
        } catch (const QelException &e) {
            return fail(QStringLiteral("The preset \"%1\" cannot be converted: %2").arg(preset->getName(), e.message()));
        }
        // A longer image would run into the slot of the next preset; exactly 16384 bytes still
        // fit.
        if (quint32(image.size()) > PresetSlotSize) {
            return fail(QStringLiteral("The preset \"%1\" takes %2 bytes; a preset may take at most %3 bytes of the "
                                       "flash.")
                            .arg(preset->getName(), QString::number(image.size()), QString::number(PresetSlotSize)));
        }
        // Named by row, so that equal preset names or characters unfit for a path cannot disturb
        // the files.
        const QString path = folder.path() + QLatin1Char('/') + QString::number(row) + QStringLiteral(".preset");
        QFile file(path);
        // The flush brings out a write error, such as a full disk, before the tool reads the file.
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.flush())
            return fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        presetFiles << path;
    }

    // The tool writes beside the target, so that the complete image replaces it by a rename.
    QTemporaryFile output(FileSaver::besideName(fileName, QStringLiteral(".XXXXXX")));
    if (!output.open())
        return fail(QStringLiteral("Cannot write %1: %2").arg(fileName, output.errorString()));
    // Closing keeps the file and its unique name for the tool to write to. Until auto-removal is
    // switched off at the end, each failing return deletes it.
    output.close();
    // The bare loader name is enough because the tool runs in the loader's folder.
    const QStringList args = arguments(loaderName, presetFiles, quint32(flashSize), output.fileName());
    qDebug() << args;
    const ToolProcess::Result run
        = ToolProcess::run(program, args, QFileInfo(loader).absolutePath(), m_timeout_ms);
    const QString toolErrors = QString::fromLocal8Bit(run.standardError).trimmed();
    qDebug().noquote() << "File export output:" << toolErrors;
    // The order matters: an exit code means something only for a tool that was started and has
    // ended.
    if (!run.started)
        return fail(QStringLiteral("%1 could not be started: %2").arg(program, run.error));
    if (!run.finished)
        return fail(QStringLiteral("%1 did not finish within %2 ms.").arg(QLatin1String(ToolName)).arg(m_timeout_ms));
    if (run.crashed || run.exitCode != 0) {
        return fail(QStringLiteral("%1 failed (exit code %2): %3")
                        .arg(QLatin1String(ToolName))
                        .arg(run.exitCode)
                        .arg(toolErrors));
    }

    QFile result(output.fileName());
    // A zero exit code alone is not taken as proof of a complete image. The fill reaches the end
    // of the flash, so the file must have its exact size, 262144 bytes for 2 MBit.
    if (result.size() != flashSize) {
        return fail(QStringLiteral("%1 wrote an image of %2 bytes instead of %3.")
                        .arg(QLatin1String(ToolName))
                        .arg(result.size())
                        .arg(flashSize));
    }
    // On the disk before it takes the target's place, as a saved file is.
    if (!result.open(QIODevice::ReadWrite) || ::fsync(result.handle()) != 0)
        return fail(QStringLiteral("Cannot write %1: %2").arg(fileName, result.errorString()));
    result.close();
    // A temporary file is private; the image gets the permissions of the file it replaces, or the usual ones.
    result.setPermissions(QFileInfo::exists(fileName) ? QFile::permissions(fileName)
                                                      : QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The POSIX rename replaces an existing target in one step, where QFile::rename() would
    // refuse. It needs both names on one file system, hence the temporary file beside the target.
    if (std::rename(QFile::encodeName(output.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
        return fail(QStringLiteral("Cannot write %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    // The temporary name no longer exists after the rename, so there is nothing left to remove.
    output.setAutoRemove(false);
    return true;
}
