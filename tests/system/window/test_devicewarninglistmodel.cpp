/*
 * Points one warning list model at loudspeakers, a matrix and an amplifier, and checks its rows
 * and its resets. Tests bind a device with setDevice(), then emit the device's change signal by
 * hand or change the device itself. A spy on modelReset counts the refreshes, so both a missing
 * and a surplus one show up.
 */
#include "modelgui/palette.h"
#include "system/window/devicewarninglistmodel.h"

#include "system/model/loudspeakerfixture.h"

#include <QSignalSpy>

namespace {

// Icons are compared as 32 by 32 pixel images because QIcon has no equality operator. A variant
// without an icon gives a null image, so a caller should check that its expected image is not
// null.
QImage imageOf(const QVariant &icon)
{
    return qvariant_cast<QIcon>(icon).pixmap(32, 32).toImage();
}

class DeviceWarningListTest : public LoudspeakerFixture
{
protected:
    // A line array over its frame's limits in two ways, with a manual pin so that no third check adds to them.
    LoudspeakerSystemObject *overloadedArray(const QString &name)
    {
        LoudspeakerSystemObject *s = add("line", name);
        if (!s)
            return nullptr;
        setComponents(s, {{"F", 0}, {"box", 0}, {"box", 0}, {"box", 0}, {"box", 0}, {"sub", 5}});
        s->setInternal("ls.is_manual_pinpoint", true);
        return s;
    }

    DeviceWarningListModel warnings;
    // Must stay below the model: members are built in declaration order, and the spy connects to
    // the model as it is built.
    QSignalSpy resets {&warnings, &QAbstractItemModel::modelReset};
};

TEST_F(DeviceWarningListTest, ListsEachWarningWithItsIconAndMarkup)
{
    LoudspeakerSystemObject *s = overloadedArray("Main");
    ASSERT_NE(s, nullptr);
    warnings.setDevice(s);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(warnings.rowCount(), 2);
    EXPECT_EQ(warnings.index(0).data().toString(), "Total number of components allowed for <b>Frame F</b> exceeded");
    EXPECT_EQ(warnings.index(1).data().toString(), "Number of <b>Box</b>s allowed for <b>Frame F</b> exceeded");
    const QImage icon = imageOf(QVariant::fromValue(Palette::makeIcon("warning32", Palette::LightIcon)));
    ASSERT_FALSE(icon.isNull());
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(imageOf(warnings.index(row).data(Qt::DecorationRole)), icon);
        EXPECT_FALSE(warnings.index(row).data(Qt::ToolTipRole).isValid());
        EXPECT_FALSE(warnings.index(row).data(Qt::UserRole).isValid());
    }

    warnings.setDevice(nullptr);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(warnings.rowCount(), 0);
}

TEST_F(DeviceWarningListTest, OnlyWarningChangesOfTheWatchedDeviceRefresh)
{
    LoudspeakerSystemObject *a = overloadedArray("A");
    LoudspeakerSystemObject *b = add("line", "B");
    ASSERT_TRUE(a && b);
    warnings.setDevice(a);
    // Changes under other keys must leave the count at the 1 that setDevice() caused.
    emit a->somethingChanged("ls.pos_x");
    emit a->somethingChanged("calc.weight");
    EXPECT_EQ(resets.count(), 1);
    emit a->somethingChanged("calc.warnings");
    EXPECT_EQ(resets.count(), 2);

    // Binding the same device repeatedly must not stack connections: one signal from B still has
    // to give one reset, and A must no longer give one.
    for (int i = 0; i < 3; ++i)
        warnings.setDevice(b);
    EXPECT_EQ(warnings.rowCount(), 0);
    resets.clear();
    emit a->somethingChanged("calc.warnings");
    EXPECT_EQ(resets.count(), 0);
    emit b->somethingChanged("calc.warnings");
    EXPECT_EQ(resets.count(), 1);

    // A real change of B's rigging reaches the list.
    setComponents(b, {{"F", 0}, {"box", 0}, {"box", 0}, {"box", 0}, {"box", 0}});
    b->setInternal("ls.is_manual_pinpoint", true);
    emit b->somethingChanged("calc.warnings");
    // Four boxes without the sub break one limit, where the array with the sub breaks two.
    EXPECT_EQ(warnings.rowCount(), 1);
}

TEST_F(DeviceWarningListTest, MatrixAndAmplifierListNothing)
{
    const int amp = model->addDspAmplifier(130, 0, "Amp", PresetInfoList::ActiveIndex);
    ASSERT_GT(amp, 0);
    for (int id : {int(VirtualMatrixObject::DeviceId), amp}) {
        DeviceObject *device = model->deviceObject(model->rowById(id));
        ASSERT_NE(device, nullptr);
        warnings.setDevice(device);
        EXPECT_EQ(warnings.rowCount(), 0) << id;
    }
}

TEST_F(DeviceWarningListTest, ADestroyedDeviceReadsAsNone)
{
    auto *s = overloadedArray("Gone");
    ASSERT_NE(s, nullptr);
    warnings.setDevice(s);
    ASSERT_EQ(warnings.rowCount(), 2);
    model->reload();
    // Runs deletions that are still queued. The pointer s must not be used after this.
    TestSupport::drainDeferredDeletes();
    warnings.updateWarnings();
    EXPECT_EQ(warnings.rowCount(), 0);
}

} // namespace
