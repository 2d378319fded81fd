#pragma once

#include "communication/zubmockdevicefixture.h"

#include "comm/base/basicheader.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/dialoganswerer.h"
#include "support/eventloop.h"
#include "support/factorypresetbuilder.h"
#include "support/showntext.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <optional>

namespace ControllerTest {

constexpr int Timeout = TestSupport::WillHappenMs;

// A simulated amplifier that records the extension blocks written to it and rejects the kinds of message the test
// names.
class RecordingAmplifier : public ZubMockDevice
{
public:
    RecordingAmplifier(const DeviceData &data, const ZUBDeviceConfigRepo &repository, quint16 typeId)
        : ZubMockDevice(data, repository.binaryConverter(), repository.presetPreprocessor(typeId))
    {
    }

    Answer executeCmd(const DeviceCommand &cmd) override
    {
        const BasicHeader command(cmd.header ? cmd.header->data() : QByteArray());
        const QByteArray data = command.msgData();
        // A device-data write with the extension selector carries blocks after its two selector bytes.
        const bool extensionWrite
            = command.msgType() == BasicHeader::MsgDeviceData && data.size() > 2 && (quint8(data.at(0)) & 1);
        if (rejected.contains(command.msgType()) && (command.msgType() != BasicHeader::MsgDeviceData || extensionWrite))
            throw QelException(QStringLiteral("rejected"));
        if (command.msgType() == BasicHeader::MsgActivePreset && command.isRequest() && activePresetReadsToRefuse > 0) {
            --activePresetReadsToRefuse;
            throw QelException(QStringLiteral("rejected"));
        }
        if (extensionWrite)
            extensionWrites.append(data.mid(2));
        const Answer answer = ZubMockDevice::executeCmd(cmd);
        if (afterExecuting)
            afterExecuting(command);
        return answer;
    }

    PresetInfoList presetInfoList() const override
    {
        return presetListOverride ? *presetListOverride : ZubMockDevice::presetInfoList();
    }
    DeviceDataExtension deviceDataExtension() const override
    {
        return extensionOverride ? DeviceDataExtension(*extensionOverride) : ZubMockDevice::deviceDataExtension();
    }

    QSet<int> rejected;
    // The next reads of the active preset (the report after a recall) to refuse; the recalls are carried out.
    int activePresetReadsToRefuse = 0;
    QList<QByteArray> extensionWrites;
    // Reported instead of the stored extension when set.
    std::optional<QByteArray> extensionOverride;
    std::optional<PresetInfoList> presetListOverride;
    // Called with each command carried out, before its answer goes back.
    std::function<void(const BasicHeader &)> afterExecuting;
};

inline std::unique_ptr<RecordingAmplifier> makeAmplifier(const FirmwareVersionNumber &firmware = {0, 9, 9, 103})
{
    constexpr quint16 typeId = 132;
    tDeviceData record;
    record.setTypeId(typeId);
    record.setName(QStringLiteral("Stage Left"));
    record.setFirmwareVersion(firmware);
    auto device = std::make_unique<RecordingAmplifier>(DeviceData(record), amplifierRepository(), typeId);
    device->setAnswerDelay(1);
    return device;
}

// Appends to shown the text of each message box the answerer meets as the box draws it, markup rendered.
inline void recordShownTexts(DialogAnswerer &answerer, QStringList &shown)
{
    answerer.beforeAnswer = [&shown](QMessageBox *box) {
        shown << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
}

// A simulated amplifier with the factory preset "Club" (two inputs, two outputs) active, and a fresh user preset.
class ControllerFixture : public testing::Test
{
protected:
    explicit ControllerFixture(const FirmwareVersionNumber &firmware = {0, 9, 9, 103})
        : device(makeAmplifier(firmware))
        , user(amplifierRepository().createEmptyPreset(6501))
    {
        QStandardPaths::setTestModeEnabled(true);
        auto base = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Club"));
        EXPECT_TRUE(device->addPreset(base.get(), false));
    }

    ~ControllerFixture() override { TestSupport::drainDeferredDeletes(); }

    void recallBase()
    {
        device->recallPresetByIdx(PresetInfoList::Index(0, false), false);
        ASSERT_TRUE(TestSupport::waitUntil(
            [this] { return device->activeBasePresetIndex() == PresetInfoList::Index(0, false); }, Timeout));
    }

    static bool waitUntil(const std::function<bool()> &condition)
    {
        return TestSupport::waitUntil(condition, Timeout);
    }

    // Names come from the device: this one loses its "<...>" parts when read as markup.
    void renameDeviceToMarkup()
    {
        ASSERT_NE(device->submitName(MarkupName), nullptr);
        ASSERT_TRUE(waitUntil([this] { return device->name() == MarkupName; }));
    }
    static constexpr const char *MarkupName = "<b>Amp</b> & <A>";

    std::unique_ptr<RecordingAmplifier> device;
    std::unique_ptr<DevicePreset> user;
};

} // namespace ControllerTest
