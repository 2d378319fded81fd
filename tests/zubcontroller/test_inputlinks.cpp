/*
 * Checks how two linked inputs are compared and brought into line. Each case builds a fresh preset
 * through linkedInputs, changes single values through inputItem and eq, and passes the preset to
 * Zub. The first test covers isSyncNeededForLink alone; the second runs resyncInputs and then asks
 * isSyncNeededForLink again, so the two have to agree on what counts as equal.
 */
#include "communication/zubmockdevicefixture.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubuserpreset.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace test_inputlinks {

namespace {

using namespace TuvTags;

TreeItem *inputItem(const DevicePreset *preset, int n)
{
    return preset->deviceItem()->child(Input, n);
}

TreeItem *eq(const DevicePreset *preset, int n, int j)
{
    return inputItem(preset, n)->child(Eq, j);
}

// Two linked inputs with equal values and the given EQ counts; every EQ active with the same frequency.
std::unique_ptr<DevicePreset> linkedInputs(int eqs0, int eqs1, bool linked = true)
{
    std::unique_ptr<DevicePreset> preset(amplifierRepository().createEmptyPreset(6501));
    TreeItem *device = preset->deviceItem();
    // The arrays get their sizes before the loop, which fetches inputs and EQs by index and writes
    // through the returned pointers unchecked.
    device->resizeChildArray(Input, 2);
    device->resizeChildArray(StereoLink, 1);
    const int counts[] = {eqs0, eqs1};
    for (int n = 0; n < 2; ++n) {
        TreeItem *in = inputItem(preset.get(), n);
        in->setChildDataFromVariant(Gain, -6.0);
        in->resizeChildArray(Eq, counts[n]);
        for (int j = 0; j < counts[n]; ++j) {
            eq(preset.get(), n, j)->setChildDataFromVariant(Active, true);
            eq(preset.get(), n, j)->setChildDataFromVariant(Frequency, 1000.0);
        }
    }
    device->child(StereoLink, 0)->setDataFromVariant(linked);
    return preset;
}

} // namespace

TEST(InputLinks, SyncIsNeededOnlyForALinkWhoseInputsDiffer)
{
    const struct {
        const char *name;
        int eqs0, eqs1;
        bool linked;
        // Applied after linkedInputs has given both inputs equal values, so a result comes from
        // this edit, the EQ counts and the link flag alone. With 3 and 2 EQs, EQ 2 of input 0 has
        // no partner: active it asks for a sync, switched off it does not.
        std::function<void(DevicePreset *)> change;
        bool needed;
    } cases[] = {
        {"equal", 2, 2, true, [](DevicePreset *) {}, false},
        {"link off", 2, 2, false, [](DevicePreset *p) { inputItem(p, 1)->setChildDataFromVariant(Gain, 3.0); }, false},
        {"gain", 2, 2, true, [](DevicePreset *p) { inputItem(p, 1)->setChildDataFromVariant(Gain, 3.0); }, true},
        {"mute", 2, 2, true, [](DevicePreset *p) { inputItem(p, 0)->setChildDataFromVariant(Mute, true); }, true},
        {"eq quality", 2, 2, true, [](DevicePreset *p) { eq(p, 1, 1)->setChildDataFromVariant(Quality, 4.0); }, true},
        {"surplus eq active", 3, 2, true, [](DevicePreset *) {}, true},
        {"surplus eq inactive", 3, 2, true, [](DevicePreset *p) { eq(p, 0, 2)->setChildDataFromVariant(Active, false); }, false},
        {"surplus eq of the second input", 2, 4, true, [](DevicePreset *) {}, true},
        // -6.0 and -6.01 dB are one device integer in 0.1 dB steps.
        {"same device integer", 2, 2, true, [](DevicePreset *p) { inputItem(p, 1)->setChildDataFromVariant(Gain, -6.01); }, false},
    };
    for (const auto &c : cases) {
        auto preset = linkedInputs(c.eqs0, c.eqs1, c.linked);
        c.change(preset.get());
        EXPECT_EQ(Zub::isSyncNeededForLink(preset.get(), 0), c.needed) << c.name;
    }
}

TEST(InputLinks, ResyncCopiesTheSourceAndSwitchesSurplusEqsOff)
{
    // Expected Active flags after the resync. An EQ without a partner goes off on whichever side
    // has it: with 2 and 4 EQs those are EQs 2 and 3 of the target, with 4 and 2 the same two of
    // the source, so the source can change as well.
    const struct {
        int eqs0, eqs1;
        QVector<bool> active0, active1;
    } cases[] = {
        {2, 4, {true, true}, {true, true, false, false}},
        {4, 2, {true, true, false, false}, {true, true}},
    };
    for (const auto &c : cases) {
        auto preset = linkedInputs(c.eqs0, c.eqs1);
        inputItem(preset.get(), 0)->setChildDataFromVariant(Gain, -12.0);
        inputItem(preset.get(), 0)->setChildDataFromVariant(Delay, 48);
        eq(preset.get(), 0, 1)->setChildDataFromVariant(Frequency, 250.0);
        // Created after the edits above, so that it sees just the signals sent from the resync on.
        QSignalSpy changes(preset.get(), &DevicePreset::valueChanged);
        Zub::resyncInputs(preset.get(), 0, 1);
        EXPECT_FALSE(changes.isEmpty());
        EXPECT_EQ(inputItem(preset.get(), 1)->getChildData(Gain).toDouble(), -12.0);
        EXPECT_EQ(inputItem(preset.get(), 1)->getChildData(Delay).toInt(), 48);
        EXPECT_EQ(eq(preset.get(), 1, 1)->getChildData(Frequency).toDouble(), 250.0);
        EXPECT_EQ(inputItem(preset.get(), 0)->getChildData(Gain).toDouble(), -12.0);
        // The resync must not add or remove EQs. A mismatch stops the test here, because the loops
        // below index the items and the flag lists by these counts.
        ASSERT_EQ(inputItem(preset.get(), 0)->childCountByXmlTag(Eq), c.eqs0);
        ASSERT_EQ(inputItem(preset.get(), 1)->childCountByXmlTag(Eq), c.eqs1);
        for (int j = 0; j < c.eqs0; ++j)
            EXPECT_EQ(eq(preset.get(), 0, j)->getChildData(Active).toBool(), c.active0.at(j)) << j;
        for (int j = 0; j < c.eqs1; ++j)
            EXPECT_EQ(eq(preset.get(), 1, j)->getChildData(Active).toBool(), c.active1.at(j)) << j;
        // Holds with unequal EQ counts too, since the surplus EQs are now inactive.
        EXPECT_FALSE(Zub::isSyncNeededForLink(preset.get(), 0));
    }
}

} // namespace test_inputlinks
