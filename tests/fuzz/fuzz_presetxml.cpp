// Reads arbitrary bytes as preset XML into a preset of the embedded type the document names (the amplifier type
// when it names none). A failed read must leave the preset as it was; what reads must write a document that reads
// back to the same document.
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "preset/qelexception.h"

#include "fuzzsupport.h"

#include <QBuffer>
#include <QMap>

#include <cstdint>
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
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
    return 0;
}
