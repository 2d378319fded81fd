// Reads arbitrary bytes as a Sorrelby preset image, as the mapper reads every image from a device or a file. An
// input whose first byte is odd is taken as patches to a full reference image (so that the fuzzer reaches far past the
// header), otherwise as the image itself. Every image must be read or refused with TreeImportFailure, the caller's
// bytes must stay as they were, and what is read must write back and read again to the same image.
#include "binary/sorrelby/presetbinaryfilemapper.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QtGlobal>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

std::unique_ptr<PresetDescription> description;
std::unique_ptr<Sorrelby::PresetBinaryFileMapper> mapper;
QByteArray reference;
// Images that were read again and wrote back unchanged.
QSet<QByteArray> verified;
constexpr int MaxVerified = 256;

// Channels, EQs per channel: enough that every kind of record is in use and patches reach records of several
// channels, few enough that one run reads and writes in well under a millisecond (a full 24-channel preset takes
// tens of milliseconds, which starves the fuzzer).
constexpr int ReferenceChannels = 1;
constexpr int ReferenceEqs = 1;

// A preset with a few channels, EQs and crosspoints in use.
QByteArray referenceImage()
{
    using namespace TuvTags;
    DevicePreset preset(description.get());
    preset.setNChildren(deviceAddress(), Input, ReferenceChannels);
    preset.setNOutputs(ReferenceChannels);
    for (int i = 0; i < ReferenceChannels; ++i) {
        for (TreeItem *channel : {preset.inputItem(i), preset.outputItem(i)}) {
            channel->setChildDataFromVariant(Name, QStringLiteral("Channel %1").arg(i));
            channel->setChildDataFromVariant(GroupId, i % 4);
            for (int k = 0; k < ReferenceEqs; ++k)
                channel->createChild(Eq)->setChildDataFromVariant(Active, k % 2 == 0);
        }
        for (int o = 0; o < ReferenceChannels; ++o)
            preset.routingMatrix()->setData(i, o, -(i + o) % 64, ((i * 24 + o) % 512) / 1000.0, (i + o) % 2,
                                            (i * o) % 7 == 1);
    }
    return mapper->presetToBinary(&preset);
}

QByteArray patched(const uint8_t *data, size_t size)
{
    QByteArray image = reference;
    // Patches of three bytes: a 16-bit offset into the image and the byte to put there.
    for (size_t k = 1; k + 3 <= size; k += 3) {
        const int offset = int((data[k] | (data[k + 1] << 8)) % uint(image.size()));
        image[offset] = char(data[k + 2]);
    }
    return image;
}

// Null when the image is refused.
std::unique_ptr<DevicePreset> readOrRefuse(const QByteArray &image)
{
    try {
        return mapper->binaryToPreset(image);
    } catch (const TreeImportFailure &) {
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    // Removed tree items are deleted through the event queue.
    new QCoreApplication(*argc, *argv);
    // Not found from __FILE__: ccache compiles with paths relative to its base directory.
    description = std::make_unique<PresetDescription>(QStringLiteral(QUORLIN_TEST_DATA_DIR "/binary/sorrelby/sorrelby.xml"));
    mapper = std::make_unique<Sorrelby::PresetBinaryFileMapper>(description.get());
    reference = referenceImage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray image
        = size > 0 && (data[0] & 1) ? patched(data, size) : QByteArray(reinterpret_cast<const char *>(data), int(size));
    const QByteArray given = image;

    const std::unique_ptr<DevicePreset> preset = readOrRefuse(image);
    check(image == given && image.constData() == given.constData());
    if (preset) {
        // A preset read from an image of the description always fits the description's image again, unless a
        // damaged byte gave a value outside its range: that is refused by name, never written back as another one.
        QByteArray written;
        try {
            written = mapper->presetToBinary(preset.get());
        } catch (const ValueOutOfRange &) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return 0;
        }
        // An image that writes back as it was reads again to this very preset, and many patches land in bytes
        // the reader skips, so that their images write back alike: each written image is read again once.
        if (written != image && !verified.contains(written)) {
            const std::unique_ptr<DevicePreset> again = readOrRefuse(written);
            check(again != nullptr);
            check(mapper->presetToBinary(again.get()) == written);
            if (verified.size() >= MaxVerified)
                verified.clear();
            verified.insert(written);
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
