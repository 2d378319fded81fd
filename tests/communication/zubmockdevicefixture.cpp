/*
 * Builds what the mock amplifier tests share: one device repository, a device of type 132, and
 * presets in the binary form the device takes. To store a preset, image encodes it, a write
 * command carries it, and run executes that on the fixture's device; the answer's header tells
 * whether it was accepted. The repository is made on first use and then serves all fixtures, while
 * each fixture makes its own device.
 */
#include "zubmockdevicefixture.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"

const ZUBDeviceConfigRepo &amplifierRepository()
{
    // Never deleted: it must outlive every device of every test.
    static const auto *repository = new ZUBDeviceConfigRepo(
        QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
        QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
    return *repository;
}

std::unique_ptr<ZubMockDevice> makeMockAmplifier()
{
    constexpr quint16 typeId = 132;
    tDeviceData record;
    record.setTypeId(typeId);
    record.setName(QStringLiteral("Mock Device"));
    const ZUBDeviceConfigRepo &repository = amplifierRepository();
    // The record and the preprocessor must be for the same type, hence the one constant for both.
    return std::make_unique<ZubMockDevice>(DeviceData(record), repository.binaryConverter(),
                                           repository.presetPreprocessor(typeId));
}

ZubMockDeviceFixture::ZubMockDeviceFixture()
    : device(makeMockAmplifier())
{
}

ZubMockDeviceFixture::~ZubMockDeviceFixture() = default;

std::unique_ptr<DevicePreset> ZubMockDeviceFixture::amplifierPreset(const QString &name, int nOutputs) const
{
    std::unique_ptr<DevicePreset> preset(amplifierRepository().createEmptyPreset(AmplifierPresetType));
    preset->setName(name);
    preset->setNChildren(deviceAddress(), TuvTags::Output, nOutputs);
    return preset;
}

std::unique_ptr<DevicePreset> ZubMockDeviceFixture::userPreset(const QString &name, int baseNumber) const
{
    std::unique_ptr<DevicePreset> preset(amplifierRepository().createEmptyPreset(UserPresetType));
    preset->setName(name);
    preset->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::PresetIdx}, baseNumber);
    return preset;
}

QByteArray ZubMockDeviceFixture::image(const DevicePreset *preset) const
{
    return amplifierRepository().binaryConverter()->convertPresetToBinary(preset);
}

const BasicHeader &ZubMockDeviceFixture::header(const MockDevice::Answer &answer)
{
    // The cast relies on the device answering with a BasicHeader. The reference points to the
    // header the answer holds, so use it only while the answer exists.
    return static_cast<const BasicHeader &>(*answer.first);
}

void ZubMockDeviceFixture::store(PresetInfoList::Index idx, const DevicePreset *preset)
{
    const MockDevice::Answer answer = run(factory()->sendPresetCmd(idx.number, image(preset), 0, idx.isUserPreset));
    // A failing ASSERT leaves only this method; the calling test goes on.
    ASSERT_FALSE(header(answer).isError());
}

QByteArray ZubMockDeviceFixture::activeRecord()
{
    return header(run(factory()->activePresetIdCmd())).msgData();
}
