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
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QtGlobal>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

std::unique_ptr<PresetDescription> description;
std::unique_ptr<Sorrelby::PresetBinaryFileMapper> mapper;
QByteArray reference;

// A preset with every channel, EQ, limiter, controller and crosspoint in use.
QByteArray referenceImage()
{
    using namespace TuvTags;
    DevicePreset preset(description.get());
    preset.setNChildren(deviceAddress(), Input, 24);
    preset.setNOutputs(24);
    for (int i = 0; i < 24; ++i) {
        for (TreeItem *channel : {preset.inputItem(i), preset.outputItem(i)}) {
            channel->setChildDataFromVariant(Name, QStringLiteral("Channel %1").arg(i));
            channel->setChildDataFromVariant(GroupId, i % 4);
            for (int k = 0; k < 8; ++k)
                channel->createChild(Eq)->setChildDataFromVariant(Active, k % 2 == 0);
        }
        for (int o = 0; o < 24; ++o)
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
    const QString path = QFileInfo(QStringLiteral(__FILE__))
                             .absoluteDir()
                             .filePath(QStringLiteral("../data/binary/sorrelby/sorrelby.xml"));
    description = std::make_unique<PresetDescription>(path);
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
        // A preset read from an image of the description always fits the description's image again.
        const QByteArray written = mapper->presetToBinary(preset.get());
        const std::unique_ptr<DevicePreset> again = readOrRefuse(written);
        check(again != nullptr);
        check(mapper->presetToBinary(again.get()) == written);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
