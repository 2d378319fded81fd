// Reads arbitrary bytes as an amplifier image into a preset, as every image from a device or a file is read, with
// the amplifier and the DOLK descriptions. Every refusal must be TreeImportFailure and leave the caller's bytes as
// they were; a preset that was read must write an image that reads again.
#include "binary/zubbin/presetbinaryfilemapper.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

std::unique_ptr<PresetDescription> amplifier;
std::unique_ptr<PresetDescription> dolk;

void readImage(const PresetDescription *description, const QByteArray &bytes)
{
    const ZubBin::PresetBinaryFileMapper mapper(description);
    std::unique_ptr<DevicePreset> preset;
    try {
        preset = mapper.binaryToPreset(bytes);
    } catch (const TreeImportFailure &) {
        return;
    }
    check(preset != nullptr);
    QByteArray written;
    try {
        written = mapper.presetToBinary(preset.get());
    } catch (const TreeImportFailure &) {
        // Values a damaged image can hold (an odd Linkwitz-Riley order, a Bessel order beyond its table, too many
        // coefficients in all) are refused by the writer by name.
        return;
    } catch (const ValueOutOfRange &) {
        // So is a value outside its range: it is never written back as another one.
        return;
    }
    std::unique_ptr<DevicePreset> again = mapper.binaryToPreset(written);
    check(again != nullptr && again->nOutputs() == preset->nOutputs() && again->nInputs() == preset->nInputs());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    // Removed tree items are deleted through the event queue.
    new QCoreApplication(*argc, *argv);
    amplifier = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
    dolk = std::make_unique<PresetDescription>(QStringLiteral(":/dolkconfig"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QByteArray given = bytes;
    for (const PresetDescription *description : {amplifier.get(), dolk.get()})
        readImage(description, bytes);
    check(bytes == given && bytes.constData() == given.constData());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
