// Reads arbitrary bytes as a preset image through the application's converter, which picks the mapper by the type
// in the header, and once more with the header naming a user preset, as images from a device or a file are read.
// Every refusal must be TreeImportFailure and leave the caller's bytes as they were; a preset that was read must
// write an image that reads again.
#include "binary/shared/binaryconverter.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

constexpr int HeaderSize = 60;
constexpr int PresetTypeIdAt = 0x1C;
constexpr quint32 UserPresetType = 6501;

std::unique_ptr<ZUBDeviceConfigRepo> repository;

void readImage(const QByteArray &bytes)
{
    const BinaryConverter &converter = *repository->binaryConverter();
    std::unique_ptr<DevicePreset> preset;
    try {
        preset = converter.buildPresetFromBinary(bytes);
    } catch (const TreeImportFailure &) {
        return;
    }
    check(preset != nullptr);
    QByteArray written;
    try {
        written = converter.convertPresetToBinary(preset.get());
    } catch (const TreeImportFailure &) {
        // Values a damaged image can hold (an odd Linkwitz-Riley order, more than the layout holds) are refused by
        // the writer by name.
        return;
    } catch (const ValueOutOfRange &) {
        // So is a value outside its range: it is never written back as another one.
        return;
    }
    const std::unique_ptr<DevicePreset> again = converter.buildPresetFromBinary(written);
    check(again != nullptr && again->presetTypeId() == preset->presetTypeId() && again->nInputs() == preset->nInputs()
          && again->nOutputs() == preset->nOutputs());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    // Removed tree items are deleted through the event queue.
    new QCoreApplication(*argc, *argv);
    repository = std::make_unique<ZUBDeviceConfigRepo>(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                                       QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                                       QStringLiteral(":/vmconfig"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QByteArray given = bytes;
    readImage(bytes);
    if (bytes.size() >= HeaderSize) {
        QByteArray user = bytes;
        qToLittleEndian<quint32>(UserPresetType, user.data() + PresetTypeIdAt);
        readImage(user);
    }
    check(bytes == given && bytes.constData() == given.constData());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
