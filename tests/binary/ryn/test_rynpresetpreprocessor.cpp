/*
 * Runs a preset preprocessor on a preset with twelve outputs and checks the list of new presets it
 * returns: empty when one component suffices and flag 0 is clear, otherwise one part per
 * component, with the outputs reversed first when the flag is set. A typical test describes a
 * device with device(), passes it to process() and reads the parts back through delays() and
 * numbers(). The delays 100 to 111 identify the original outputs, so they show where each one
 * went.
 */
#include "binary/ryn/presetbinaryfilemapper.h"
#include "binary/ryn/presetpreprocessor.h"
#include "preset/deviceconfigrepo.h"
#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/presetcontext.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/tdevicedata.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "rynfixture.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QList>
#include <QVector>

#include <memory>

namespace {

using namespace TuvTags;

// A repository that serves the Ryn family the way the device configuration repository hands out a family.
class RynRepo : public DeviceConfigRepo
{
public:
    const PresetDescription *configByPresetTypeId(PresetTypeId id) const override
    {
        // Null for every other id, so a preset whose type id is set to 1 has no description in
        // this repository.
        return id == RynFixture::PresetTypeId ? &RynFixture::description() : nullptr;
    }
    std::unique_ptr<PresetBinaryFileMapperInterface> buildBinaryMapperForPresetTypeId(PresetTypeId id) const override
    {
        if (id != RynFixture::PresetTypeId)
            return nullptr;
        return std::make_unique<Ryn::PresetBinaryFileMapper>(&RynFixture::description());
    }
    const AbstractPresetPreprocessor *presetPreprocessor(int) const override { return &m_preprocessor; }

private:
    Ryn::PresetPreprocessor m_preprocessor {this};
};

// Counts the presets that use it: every preset relays its context's changes.
class CountingContext : public PresetContext
{
public:
    QVariant readValue(const TreeItemAddress &) const override { return {}; }
    bool hasAddress(const TreeItemAddress &) const override { return false; }
    // receivers() counts connections to the signal and is protected in QObject, hence the
    // subclass. Nothing but presets may connect here, or the count is too high.
    int nPresets() const { return receivers(SIGNAL(valueChanged(TreeItemAddress))); }
};

DeviceData device(quint16 typeId, bool flipFlag, quint8 claimedComponents = 0)
{
    tDeviceData record;
    record.setTypeId(typeId);
    record.setGenericFlag(0, flipFlag);
    record.setNComponentsClaimed(claimedComponents);
    return DeviceData(record);
}

int delayOf(const TreeItem *output)
{
    return output->child(Delay, 0)->binaryExportValue();
}

// Muted outputs appear as -1. A part has eight outputs, so twelve outputs leave four in the second
// part that are filler and muted.
QVector<int> delays(const DevicePreset *preset)
{
    QVector<int> values;
    for (int o = 0; o < preset->nOutputs(); ++o)
        values.append(preset->outputItem(o)->getChildData(Mute).toBool() ? -1 : delayOf(preset->outputItem(o)));
    return values;
}

QVector<int> numbers(const DevicePreset *preset)
{
    QVector<int> values;
    for (int o = 0; o < preset->nOutputs(); ++o)
        values.append(preset->outputItem(o)->getChildData(Nr).toInt());
    return values;
}

// Both ends are included and a larger start counts down: range(103, 100) gives 103, 102, 101, 100.
QVector<int> range(int from, int to)
{
    QVector<int> values;
    for (int v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1)
        values.append(v);
    return values;
}

class RynPresetPreprocessor : public ::testing::Test
{
protected:
    RynPresetPreprocessor()
        : preset(RynFixture::emptyPreset())
    {
        preset->setNOutputs(12);
        for (int o = 0; o < 12; ++o) {
            TreeItem *output = preset->outputItem(o);
            output->setChildDataFromBinaryImported(Delay, 100 + o);
            output->setChildDataFromVariant(Nr, o + 1);
        }
        preset->setContext(&context);
    }
    // The parts have no parent and belong to the caller, so they are deleted here, and pending
    // deferred deletes run while the context still exists.
    ~RynPresetPreprocessor() override
    {
        qDeleteAll(result);
        TestSupport::drainDeferredDeletes();
    }

    // Overwrites result without deleting what it held, so a test that calls this again must free
    // earlier parts first. If processing throws, result keeps its old value.
    void process(const DeviceData &deviceData)
    {
        result = repo.presetPreprocessor(RynFixture::PresetTypeId)->process(preset.get(), deviceData);
    }

    RynRepo repo;
    CountingContext context;
    std::unique_ptr<DevicePreset> preset;
    QList<DevicePreset *> result;
};

TEST_F(RynPresetPreprocessor, SplitsIntoOnePresetOfEightOutputsPerComponent)
{
    process(device(4, false));
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(delays(result[0]), range(100, 107));
    EXPECT_EQ(numbers(result[0]), range(1, 8));
    EXPECT_EQ(delays(result[1]), range(108, 111) + QVector<int>(4, -1));
    // Numbering starts again in each part: output 9 of the preset becomes number 1 here.
    EXPECT_EQ(numbers(result[1]).mid(0, 4), range(1, 4));
    for (const DevicePreset *part : result) {
        EXPECT_EQ(part->presetTypeId(), RynFixture::PresetTypeId);
        EXPECT_EQ(part->nInputs(), preset->nInputs());
        EXPECT_EQ(part->routingMatrix()->outputCount(), 8);
        EXPECT_EQ(part->parent(), nullptr);
    }
    // The given preset plus the two parts.
    EXPECT_EQ(context.nPresets(), 3);
}

TEST_F(RynPresetPreprocessor, FlagZeroReversesTheOutputs)
{
    process(device(1, true));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(delays(result[0]), range(111, 100));
    EXPECT_EQ(numbers(result[0]), range(12, 1));
    // The outputs end up after the device's other children.
    const TreeItem *deviceItem = result[0]->deviceItem();
    EXPECT_EQ(deviceItem->child(deviceItem->childCount() - 1), result[0]->outputItem(11));
    EXPECT_EQ(deviceItem->child(deviceItem->childCount() - 12), result[0]->outputItem(0));
}

TEST_F(RynPresetPreprocessor, SingleComponentWithoutFlagNeedsNoNewPreset)
{
    process(device(1, false));
    EXPECT_TRUE(result.isEmpty());
    process(device(300, false, 1));
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(RynPresetPreprocessor, ReversesFirstThenSplits)
{
    process(device(15, true));
    ASSERT_EQ(result.size(), 2);
    // Reversal gives 111 to 100, and the first eight of those are 111 to 104. Splitting first
    // would have put 107 to 100 here.
    EXPECT_EQ(delays(result[0]), range(111, 104));
    EXPECT_EQ(numbers(result[0]), range(1, 8));
    EXPECT_EQ(delays(result[1]), range(103, 100) + QVector<int>(4, -1));
}

TEST_F(RynPresetPreprocessor, ConfigurableSystemSplitsIntoTheComponentsItClaims)
{
    process(device(300, false, 3));
    ASSERT_EQ(result.size(), 3);
    // Three components hold 24 outputs but the preset has twelve, so the third part is all filler.
    EXPECT_EQ(delays(result[2]), QVector<int>(8, -1));
    EXPECT_TRUE(Ryn::PresetPreprocessor(&repo).split(preset.get(), 0).isEmpty());
}

TEST_F(RynPresetPreprocessor, OutputsWithoutNumberAreCopiedUnchanged)
{
    TreeItem *output = preset->outputItem(9);
    output->removeChild(output->child(Nr, 0));
    process(device(4, false));
    ASSERT_EQ(result.size(), 2);
    // Output 9 counts from zero and lands at 9 - 8 = 1 in the second part.
    const TreeItem *copy = result[1]->outputItem(1);
    EXPECT_FALSE(copy->hasChild(Nr));
    EXPECT_EQ(delayOf(copy), 109);
    // The missing number does not shift its neighbours: index 2 still gets number 3.
    EXPECT_EQ(result[1]->outputItem(2)->getChildData(Nr).toInt(), 3);
}

TEST_F(RynPresetPreprocessor, GivenPresetIsNeverChanged)
{
    const QVector<int> before = delays(preset.get());
    for (const DeviceData &deviceData : {device(1, true), device(4, true), device(4, false)}) {
        process(deviceData);
        qDeleteAll(result);
        // The parts are already deleted, so the list must be emptied or the destructor would
        // delete them twice.
        result.clear();
    }
    EXPECT_EQ(delays(preset.get()), before);
    EXPECT_EQ(numbers(preset.get()), range(1, 12));
    EXPECT_EQ(preset->routingMatrix()->outputCount(), 12);
}

TEST_F(RynPresetPreprocessor, FailureLeavesNoPresetBehind)
{
    // The second part fails after the first is complete. (A reversed copy would have its tree repaired first.)
    TreeItem *output = preset->outputItem(10);
    output->removeChild(output->child(Delay, 0));
    ASSERT_EQ(context.nPresets(), 1);
    EXPECT_THROW(process(device(4, false)), ChildNotFoundError);
    EXPECT_TRUE(result.isEmpty());
    // Back to the given preset alone: the finished first part was destroyed when the second
    // failed.
    EXPECT_EQ(context.nPresets(), 1);
}

TEST_F(RynPresetPreprocessor, PresetOfAnUnknownTypeCannotBeSplit)
{
    preset->setPresetTypeId(1);
    EXPECT_THROW(process(device(4, false)), ConfigurationError);
    EXPECT_EQ(context.nPresets(), 1);
}

TEST_F(RynPresetPreprocessor, PartsConvertToImages)
{
    process(device(4, false));
    ASSERT_EQ(result.size(), 2);
    const std::unique_ptr<PresetBinaryFileMapperInterface> mapper
        = repo.buildBinaryMapperForPresetTypeId(RynFixture::PresetTypeId);
    for (const DevicePreset *part : result) {
        const std::unique_ptr<DevicePreset> read = mapper->binaryToPreset(mapper->presetToBinary(part));
        // The muted filler outputs must survive the round trip as well, since delays() reports
        // them as -1.
        EXPECT_EQ(delays(read.get()), delays(part));
    }
}

} // namespace
