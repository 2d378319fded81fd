// Carries out arbitrary bytes as a host's command on a simulated amplifier, as the device simulator does with every
// message from its line: the first two bytes split the input into the command message and the block payload of a
// write. Any command must leave the amplifier answering: its preset list and active record stay readable. Seed
// inputs: tests/fuzz/corpus/fuzz_simulatedamplifier (one command of each kind).
#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "communication/simulatedamplifierstate.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

std::unique_ptr<ZUBDeviceConfigRepo> repository;
std::unique_ptr<BinaryConverter> converter;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    repository = std::make_unique<ZUBDeviceConfigRepo>(
        QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
        QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
    converter = std::make_unique<BinaryConverter>(repository.get());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const int split = bytes.size() >= 2 ? qFromLittleEndian<quint16>(bytes.constData()) : 0;
    const QByteArray rest = bytes.mid(2);
    const QByteArray message = rest.left(split);
    const QByteArray payload = rest.mid(split);

    tDeviceData record;
    record.setTypeId(128);
    SimulatedAmplifierState state(DeviceData(record), converter.get());
    const std::unique_ptr<DevicePreset> preset(repository->createEmptyPreset(6500));
    check(state.addPreset(preset.get(), false));
    state.recall(PresetInfoList::Index(0, false));

    SimulatedAmplifierState::CommandOutcome outcome;
    try {
        outcome = state.execute(BasicHeader(message), payload);
    } catch (const QelException &) {
        // Refused as its callers refuse it (a live value the image cannot hold): the device answers with an error.
    }
    check(!outcome.pulse || (outcome.pulse->timeout_ms >= 0 && outcome.pulse->monitoringPeriod_ms >= 0));
    check(state.presetListAnswer().size() == 4 + 26 * state.presetList().size());
    check(state.activePresetRecord().size() == 4);
    state.deviceDataAnswer();
    try {
        state.liveMonitoringPacket();
    } catch (const QelException &) {
        // An unreadable live image is refused, never read past its end.
    }
    return 0;
}
