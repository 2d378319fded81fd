// Indexes arbitrary bytes as the name of a file in a firmware folder, as the repository does with every file it
// lists there. Whatever the name, a lookup afterwards answers a path together with a valid version, or neither.
// Seed inputs: tests/fuzz/corpus/fuzz_firmwarerepository (names the scheme accepts and ones it refuses).
#include "comm/firmwarerepository.h"

#include "fuzzsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdint>

using FuzzSupport::check;

namespace {
DeviceData ofType(int typeId)
{
    tDeviceData record;
    record.setTypeId(quint16(typeId));
    return DeviceData(record);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A folder that does not exist: only the name is read.
    FirmwareRepository repo(QStringLiteral("/nonexistent-firmware-folder"), size % 2 == 1);
    repo.addToIndex(QFileInfo(QDir(QStringLiteral("/nonexistent-firmware-folder")), name));
    const QStringList parts = QFileInfo(name).completeBaseName().split(QLatin1Char('-'));
    // The type the name claims, if any, besides two fixed ones.
    const int typeId = parts.size() >= 2 ? parts.at(parts.size() - 2).trimmed().remove(QStringLiteral("bl")).toInt() : 0;
    for (const int type : {typeId, 0, 12}) {
        const DeviceData device = ofType(type);
        const QString path = repo.filename(device);
        check(path.isEmpty() != repo.versionNumber(device).isValid());
        const FirmwareVersionNumber required(1, 0, 0, 0);
        repo.blUpdateRequired(device, required, required);
        repo.blFilename(device, required);
    }
    return 0;
}
