// Opens arbitrary bytes as a preset image, as the readers do with every image from a device or a file: the header,
// its block pointers, a device record behind them and the biquad slots it points at. Every place handed out must
// lie inside the image, every refusal must be TreeImportFailure, and the caller's bytes must stay as they were.
#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/extendedbinaryfile.h"
#include "binary/shared/lefield.h"
#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tbiquad.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

constexpr int NameSize = 24;

// A device record like the families' roots: pointers to a name and to an array of biquad slots, and a count.
struct tFuzzDevice
{
    LeUInt32 name;
    LeUInt32 biquads;
    quint8 nBiquads;
    quint8 reserved[3];
};

class FuzzDeviceBlock : public StructWrapperBase<tFuzzDevice>
{
public:
    using StructWrapperBase::StructWrapperBase;

    quint8 nBiquads() const { return raw()->nBiquads; }
    tBiquad *rawBiquad(int i) const { return resolve<tBiquad>(raw()->biquads, i); }
    char *rawName() const { return resolve(raw()->name, 0, NameSize); }
};

class NoSchemer;
using FuzzFile = ExtendedBinaryFile<NoSchemer, FuzzDeviceBlock>;

std::unique_ptr<PresetDescription> description;
std::unique_ptr<DevicePreset> preset;
TreeItem *eq = nullptr;

void checkInside(const PointerCorrection &correction, const void *p, qint64 length)
{
    check(correction.contains(p, length));
}

void readHeader(const FileBlock &header, int size)
{
    header.size();
    header.fileVersion();
    header.firmwareVersion();
    header.presetTypeId();
    header.basePresetIdx();
    header.nInputs();
    header.nOutputs();
    header.nUnits();
    header.nHardwareoutputs();
    header.nBiquadsInput();
    header.nBiquadsOutput();
    header.nLimiterInput();
    header.nLimiterOutput();
    header.isComplete();
    header.isBiquadsCalculated();
    header.zeroBasedAddress(header.raw()->deviceBlock);
    const PointerCorrection &correction = header.pointerCorrection();
    check(correction.size() == size);
    for (const int elementSize : {1, 12, 52, 60}) {
        try {
            checkInside(correction, header.deviceBlockPointer(elementSize), elementSize);
        } catch (const TreeImportFailure &) {
        }
    }
    for (int i = 0; i < qMin<int>(header.nGroups(), 16); ++i) {
        try {
            checkInside(correction, header.groupBlock(i), 8);
        } catch (const TreeImportFailure &) {
            break;
        }
    }
    try {
        header.validatePointers(size);
        check(header.isInRange(header.deviceBlockPointer(), size));
    } catch (const TreeImportFailure &) {
    }
}

void readBlocks(const FuzzFile &file)
{
    const FuzzDeviceBlock device = file.deviceBlock();
    const PointerCorrection &correction = device.pointerCorrection();
    checkInside(correction, device.raw(), sizeof(tFuzzDevice));
    checkInside(correction, device.rawName(), NameSize);
    for (int i = 0; i < device.nBiquads(); ++i) {
        const tBiquad *biquad = device.rawBiquad(i);
        checkInside(correction, biquad, sizeof(tBiquad));
        if (biquad->isEqSlot())
            Shared::readEQ(eq, *biquad);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    description = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
    preset = std::make_unique<DevicePreset>(description.get());
    eq = preset->inputItem(0)->createChild(TuvTags::Eq);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QByteArray given = bytes;
    const FuzzFile file(bytes);
    try {
        readHeader(file.fileBlock(), int(size));
        readBlocks(file);
    } catch (const TreeImportFailure &) {
    }
    check(bytes == given && bytes.constData() == given.constData());
    return 0;
}
