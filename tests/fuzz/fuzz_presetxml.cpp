// Reads arbitrary bytes as preset XML into a preset of the embedded type the document names (the amplifier type
// when it names none). A failed read must leave the preset as it was; what reads must write a document that reads
// back to the same document. Whatever preset a file makes, the device image written for it (by the mapper of its
// type, when it has one) decodes to values inside their ranges: a value outside them is refused, never wrapped.
#include "binary/zubbin/presetbinaryfilemapper.h"
#include "binary/zubbin/userpresetbinaryfilemapper.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"

#include "fuzzsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QMap>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

using FuzzSupport::check;

namespace {

// An embedded description with its empty preset's document. Writing that document is most of the work of a run,
// and it never changes, so it is written once.
struct Description
{
    explicit Description(const char *resource)
        : description(QString::fromLatin1(resource))
    {
        DevicePreset empty(&description);
        empty.setPresetTypeId(6500);
        emptyXml = PresetXmlWriter::presetToXml(&empty);
    }

    PresetDescription description;
    QByteArray emptyXml;
};

// The embedded descriptions by preset type id, loaded once for the whole run.
const QMap<int, const Description *> &descriptions()
{
    static const Description amplifier(":/config");
    static const Description dspModuleFir(":/vk5config");
    static const Description dolk(":/dolkconfig");
    static const Description userPreset(":/userconfig");
    static const Description virtualMatrix(":/vmconfig");
    static const QMap<int, const Description *> byTypeId {{6500, &amplifier},    {6503, &amplifier},
                                                          {2000, &dspModuleFir}, {6401, &dolk},
                                                          {6501, &userPreset},   {6502, &virtualMatrix}};
    return byTypeId;
}

// Whether the bytes read into the preset; PresetLoadFailed is the one failure a read may give.
bool readInto(DevicePreset &preset, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    try {
        preset.readDataFromBuffer(&buffer);
        return true;
    } catch (const PresetLoadFailed &) {
        return false;
    }
}

// The image mapper of the preset types that devices take, made once per description.
const PresetBinaryFileMapperInterface *mapperFor(int typeId, const PresetDescription *description)
{
    static QMap<const PresetDescription *, std::shared_ptr<PresetBinaryFileMapperInterface>> mappers;
    if (typeId != 6500 && typeId != 6503 && typeId != 6401 && typeId != 6501)
        return nullptr;
    auto &mapper = mappers[description];
    if (!mapper) {
        if (typeId == 6501)
            mapper = std::make_shared<ZubBin::UserPresetBinaryFileMapper>(description);
        else
            mapper = std::make_shared<ZubBin::PresetBinaryFileMapper>(description);
    }
    return mapper.get();
}

// Whether the value lies inside the item's range, give or take the rounding to a device integer, or is listed.
bool insideRange(const TreeItem *item)
{
    const TreeItemDescription *d = item->description();
    if (d->hasValueList())
        return d->valueList().contains(item->data().toString());
    if (d->qType() != QMetaType::Int && d->qType() != QMetaType::Double)
        return true;
    const double x = item->data().toDouble();
    if (!std::isfinite(x))
        return false;
    const double halfStep = 0.5 / std::fabs(d->transformFactor() != 0 ? d->transformFactor() : 1.0) + 1e-9;
    return x >= d->min() - halfStep && x <= d->max() + halfStep;
}

void checkImageDecodesInsideRanges(const DevicePreset &preset, int typeId)
{
    const PresetBinaryFileMapperInterface *mapper = mapperFor(typeId, preset.presetDescription());
    if (!mapper)
        return;
    QByteArray image;
    try {
        image = mapper->presetToBinary(&preset);
    } catch (const QelException &) {
        // Refused by name: a value outside its range, or a structure the image cannot hold.
        return;
    }
    std::unique_ptr<DevicePreset> decoded;
    try {
        decoded = mapper->binaryToPreset(image);
    } catch (const TreeImportFailure &) {
        // The mapper must read what it wrote.
        check(false);
    }
    const QList<TreeItem *> outside = TreeItemHelper::filterSubtree(
        decoded->rootItem(), [](const TreeItem *item) { return item->description()->isLeaf() && !insideRange(item); });
    check(outside.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    new QCoreApplication(*argc, *argv);
    descriptions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));

    QBuffer probe;
    probe.setData(input);
    const int typeId = PresetXmlReader(&probe).presetTypeId();
    const Description *chosen = descriptions().value(typeId, descriptions().value(6500));
    const PresetDescription *description = &chosen->description;

    DevicePreset preset(description);
    preset.setPresetTypeId(6500);
    if (!readInto(preset, input)) {
        check(PresetXmlWriter::presetToXml(&preset) == chosen->emptyXml);
        return 0;
    }

    const QByteArray written = PresetXmlWriter::presetToXml(&preset);
    DevicePreset again(description);
    check(readInto(again, written));
    check(PresetXmlWriter::presetToXml(&again) == written);

    checkImageDecodesInsideRanges(preset, descriptions().contains(typeId) ? typeId : 6500);
    // Removed tree items are deleted through the event queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
