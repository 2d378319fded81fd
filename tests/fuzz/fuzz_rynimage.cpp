// Reads arbitrary bytes as a Ryn preset image, as a device or a file would hand one over: every refusal must be
// TreeImportFailure, nothing may be read outside the image (the address sanitizer watches), the caller's bytes stay
// as they were, and a preset that could be read converts back into an image or is refused the same way.
#include "binary/ryn/presetbinaryfilemapper.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

std::unique_ptr<PresetDescription> description;
std::unique_ptr<Ryn::PresetBinaryFileMapper> mapper;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    // Items removed from a tree are deleted by the event loop's deferred deletes. The application object lives to
    // the end of the process: destroying it among the exit handlers would outlive the toolkit's own globals.
    new QCoreApplication(*argc, *argv);
    description = std::make_unique<PresetDescription>(QStringLiteral(QUORLIN_TEST_DATA_DIR "/binary/ryn/ryn.xml"));
    mapper = std::make_unique<Ryn::PresetBinaryFileMapper>(description.get());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 17)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QByteArray given = bytes;
    try {
        const std::unique_ptr<DevicePreset> preset = mapper->binaryToPreset(bytes);
        try {
            const QByteArray image = mapper->presetToBinary(preset.get());
            check(quint32(image.size()) == Ryn::AddressSchemer(description.get()).totalSize());
        } catch (const TreeImportFailure &) {
        } catch (const ValueOutOfRange &) {
            // A value outside its range is refused by name, never written back as another one.
        }
    } catch (const TreeImportFailure &) {
    }
    check(bytes == given && bytes.constData() == given.constData());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
