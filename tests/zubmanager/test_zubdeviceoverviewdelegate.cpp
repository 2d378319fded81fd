#include "devicetablefixture.h"

#include "comm/base/slipdataexchanger.h"
#include "support/eventloop.h"
#include "support/ptypair.h"
#include "support/slipptydevice.h"
#include "zubmanager/zubdeviceoverviewdelegate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace {

class DeviceTableDelegateTest : public DeviceTableTest
{
protected:
    void showTable()
    {
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        delegate = new ZubDeviceOverviewDelegate(view.get());
        view->resize(900, 160);
        view->show();
        paint();
    }
    void TearDown() override
    {
        view.reset();
        DeviceTableTest::TearDown();
    }
    // A table of one online device, with its preset list when presets are given; nothing queued yet.
    ExtensionTestDevice *showDevice(const QList<PresetInfoList::Index> &presets = {},
                                    const PresetInfoList::Index *active = nullptr, bool liveEdits = false)
    {
        makeModel();
        ExtensionTestDevice *device = makeDevice(ConnectionInfo());
        if (!presets.isEmpty())
            device->presetList = makePresetList(presets);
        manager.injectDevice(device);
        if (active)
            device->setActivePreset(*active, {}, liveEdits);
        showTable();
        transport.queued.clear();
        return device;
    }
    // Every visible cell is painted, which is when cells get and refresh their widgets.
    void paint() { view->grab(); }

    QModelIndex at(int row, int column) const { return model->index(row, column); }
    QWidget *cellWidget(int row, int column) const { return view->indexWidget(at(row, column)); }

    QComboBox *openList(int row, int column)
    {
        view->edit(at(row, column));
        auto *combo = qobject_cast<QComboBox *>(view->indexWidget(at(row, column)));
        if (!combo)
            combo = view->viewport()->findChild<QComboBox *>();
        return combo;
    }
    // The user leaves the list: the focus goes back to the table, and the editor's event filter commits the pick
    // and closes the list when it sees the focus leave.
    void leave(QComboBox *combo)
    {
        view->setFocus();
        QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(combo, &focusOut);
    }
    QByteArray recalledPosition()
    {
        if (!TestSupport::waitUntil([&] { return !queuedOfType(BasicHeader::MsgActivePreset).isEmpty(); }, TestSupport::WillHappenMs))
            return {};
        return queuedOfType(BasicHeader::MsgActivePreset).first().header->msgData().left(4);
    }

    std::unique_ptr<QTableView> view;
    ZubDeviceOverviewDelegate *delegate = nullptr;
};

TEST_F(DeviceTableDelegateTest, RawPortRowOffersOnlyItsMenuButton)
{
    listPorts({port("ttyUSB0")});
    makeModel();
    showTable();
    EXPECT_EQ(view->itemDelegate(), delegate);

    auto *busy = qobject_cast<QLabel *>(cellWidget(0, Model::ConnectionColumn));
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(busy->movie(), nullptr);
    EXPECT_TRUE(busy->movie()->isValid());
    EXPECT_GT(busy->movie()->frameCount(), 1);
    // Visible, and animated, exactly while the manager works on the port.
    EXPECT_EQ(busy->isVisibleTo(view->viewport()), at(0, Model::ConnectionColumn).data(Model::BusyRole).toBool());
    EXPECT_EQ(busy->movie()->state() == QMovie::Running, busy->isVisibleTo(view->viewport()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !at(0, 0).data(Model::BusyRole).toBool(); }, TestSupport::WillHappenMs));
    paint();
    EXPECT_FALSE(busy->isVisibleTo(view->viewport()));

    auto *controller = qobject_cast<QPushButton *>(cellWidget(0, Model::ControllerColumn));
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->isEnabled());

    auto *menuButton = qobject_cast<QPushButton *>(cellWidget(0, Model::MenuColumn));
    ASSERT_NE(menuButton, nullptr);
    EXPECT_TRUE(menuButton->isEnabled());
    EXPECT_TRUE(menuButton->text().isEmpty());
    EXPECT_FALSE(menuButton->icon().pixmap(32).isNull());
    ASSERT_NE(menuButton->menu(), nullptr);
    EXPECT_EQ(menuButton->menu()->actions(),
              at(0, Model::MenuColumn).data(Model::EntriesRole).value<QList<QAction *>>());

    for (int column : {Model::PresetColumn, Model::InputColumn})
        EXPECT_FALSE(model->flags(at(0, column)).testFlag(Qt::ItemIsEnabled));
}

// The table keeps a row per line and per amplifier for the whole run: a line's busy animation runs only while it
// shows, rather than decoding its frames behind a hidden label all day.
TEST_F(DeviceTableDelegateTest, BusyAnimationRunsOnlyWhileItShows)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    SlipPtyDevice amplifier(pty.pathB());
    ASSERT_TRUE(amplifier.isOpen());
    // The identification waits for the answer the test gives.
    manager.slipDataExchanger()->setAnswerTimeout(TestSupport::WillHappenMs);
    listPorts({pty.portA()});
    makeModel();
    showTable();
    const auto busyRole = [&] { return at(0, Model::ConnectionColumn).data(Model::BusyRole).toBool(); };
    ASSERT_TRUE(TestSupport::waitUntil(busyRole, TestSupport::WillHappenMs));
    paint();
    auto *busy = qobject_cast<QLabel *>(cellWidget(0, Model::ConnectionColumn));
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(busy->movie(), nullptr);
    EXPECT_TRUE(busy->isVisibleTo(view->viewport()));
    EXPECT_EQ(busy->movie()->state(), QMovie::Running);

    // An answer the manager cannot read ends the identification, and it does not ask again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !amplifier.received.isEmpty(); }, TestSupport::WillHappenMs));
    BasicHeader answer(amplifier.received.first().left(BasicHeader::HeaderSize));
    answer.clearFlags();
    answer.setFlag(BasicHeader::RES, true);
    answer.addByteArray(QByteArray(4, '\0'));
    amplifier.sendPayload(answer.data());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !busyRole(); }, TestSupport::WillHappenMs));
    paint();
    EXPECT_FALSE(busy->isVisibleTo(view->viewport()));
    EXPECT_EQ(busy->movie()->state(), QMovie::NotRunning);
}

TEST_F(DeviceTableDelegateTest, OnlyValueListsGetAnEditor)
{
    showDevice({{0, false}, {1, false}});
    for (int column = 0; column < Model::ColumnCount; ++column) {
        QWidget *editor = delegate->createEditor(view->viewport(), QStyleOptionViewItem(), at(0, column));
        const bool valueList = column == Model::PresetColumn || column == Model::InputColumn;
        EXPECT_EQ(editor != nullptr, valueList) << column;
        delete editor;
    }
}

TEST_F(DeviceTableDelegateTest, PickingTheThirdPresetRecallsPositionTwo)
{
    showDevice({{0, false}, {1, false}, {2, false}});

    QComboBox *combo = openList(0, Model::PresetColumn);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(combo->itemText(i), QStringLiteral("P%1").arg(i));
        EXPECT_EQ(combo->itemData(i).toInt(), i);
    }
    combo->setCurrentIndex(2);
    EXPECT_FALSE(combo->isVisible()); // the pick closes the list at once
    leave(combo);
    EXPECT_EQ(recalledPosition(), QByteArray::fromHex("00000200"));
}

TEST_F(DeviceTableDelegateTest, ListOpensAtTheActivePresetAndLeavingItUnpickedRecallsNothing)
{
    // Live edits mark the shown name ("P1*"); the list still opens at the running preset, and leaving it without a
    // pick must not recall anything, which would throw the edits away. A pick of another preset is recalled.
    const struct
    {
        bool liveEdits;
        int pick; // -1: leave the list without a pick
        const char *recalled; // empty: no recall
    } cases[] = {{false, -1, ""}, {true, -1, ""}, {true, 2, "00000200"}, {false, 0, "00000000"}};
    for (const auto &c : cases) {
        const PresetInfoList::Index second(1, false);
        showDevice({{0, false}, {1, false}, {2, false}}, &second, c.liveEdits);
        ASSERT_EQ(at(0, Model::PresetColumn).data().toString(), c.liveEdits ? "P1*" : "P1");

        QComboBox *combo = openList(0, Model::PresetColumn);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentIndex(), 1) << c.liveEdits;
        // Showing the cell's value is no pick: the list stays open.
        EXPECT_TRUE(combo->isVisible()) << c.liveEdits;
        if (c.pick >= 0)
            combo->setCurrentIndex(c.pick);
        leave(combo);
        TestSupport::drainDeferredDeletes();
        if (*c.recalled)
            EXPECT_EQ(recalledPosition(), QByteArray::fromHex(c.recalled)) << c.liveEdits << c.pick;
        else
            EXPECT_TRUE(queuedOfType(BasicHeader::MsgActivePreset).isEmpty()) << c.liveEdits;
        view.reset();
        model.reset();
    }
}

TEST_F(DeviceTableDelegateTest, PresetChangedOnTheDeviceWhileTheListIsOpenNeitherClosesItNorRecalls)
{
    ExtensionTestDevice *device = showDevice({{0, false}, {1, false}, {2, false}});
    QComboBox *combo = openList(0, Model::PresetColumn);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isVisible());

    // The cell changes alone, so the view shows the new value in the open list.
    device->setActivePreset(PresetInfoList::Index(2, false), {}, false);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_TRUE(queuedOfType(BasicHeader::MsgActivePreset).isEmpty());
}

// The device's preset list is read again while the list is open (a preset stored from another window): the list
// offers the presets as they are now, and the pick recalls the preset picked, not the one now at its old place.
TEST_F(DeviceTableDelegateTest, APickFromAListOpenWhileThePresetsChangeRecallsThePickedPreset)
{
    ExtensionTestDevice *device = showDevice({{0, false}, {1, false}, {2, false}});
    QComboBox *combo = openList(0, Model::PresetColumn);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);

    device->presetList = makePresetList({{0, false}, {3, false}, {1, false}, {2, false}});
    emit device->retrievedPresetList(device);
    TestSupport::drainDeferredDeletes();
    ASSERT_TRUE(combo->isVisible());
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    EXPECT_EQ(offered, QStringList({"P0", "P3", "P1", "P2"}));

    combo->setCurrentIndex(combo->findText(QStringLiteral("P2")));
    leave(combo);
    EXPECT_EQ(recalledPosition(), QByteArray::fromHex("00000200"));
}

TEST_F(DeviceTableDelegateTest, LeavingTheInputListSendsTheShownInputAgain)
{
    ExtensionTestDevice *device = showDevice();
    device->extension = DeviceDataExtension(QByteArray::fromHex("01040200")); // AES active

    QComboBox *combo = openList(0, Model::InputColumn);
    ASSERT_NE(combo, nullptr);
    ASSERT_GT(combo->count(), 1);
    EXPECT_NE(combo->itemData(0).toInt(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("AES"));
    EXPECT_EQ(combo->currentData().toInt(), 2);
    leave(combo);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !queuedOfType(BasicHeader::MsgDeviceData).isEmpty(); }, TestSupport::WillHappenMs));
    const DeviceCommand cmd = queuedOfType(BasicHeader::MsgDeviceData).first();
    EXPECT_TRUE((cmd.header->msgData() + cmd.payload).contains(QByteArray::fromHex("01040200")));
}

TEST_F(DeviceTableDelegateTest, ListOfADeviceGoingOfflineClosesWithoutSending)
{
    ExtensionTestDevice *device = showDevice();

    QPointer<QComboBox> combo = openList(0, Model::InputColumn);
    ASSERT_FALSE(combo.isNull());
    device->setOnline(false);
    paint();
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(combo.isNull() || !combo->isVisible());
    EXPECT_TRUE(queuedOfType(BasicHeader::MsgDeviceData).isEmpty());
    EXPECT_FALSE(view->isPersistentEditorOpen(at(0, Model::InputColumn)));
}

TEST_F(DeviceTableDelegateTest, ControllerButtonFollowsItsCellAndTogglesTheController)
{
    makeModel();
    ExtensionTestDevice *manageable = makeDevice(ConnectionInfo());
    ExtensionTestDevice *noFirmware = makeDevice(ConnectionInfo(), 130, FirmwareVersionNumber(0, 0, 0, 0));
    manager.injectDevice(manageable);
    manager.injectDevice(noFirmware);
    showTable();

    // Online but not manageable: the action is enabled, its cell is not, and the cell wins at the paint.
    auto *blocked = qobject_cast<QPushButton *>(cellWidget(1, Model::ControllerColumn));
    ASSERT_NE(blocked, nullptr);
    EXPECT_FALSE(blocked->isEnabled());

    auto *button = qobject_cast<QPushButton *>(cellWidget(0, Model::ControllerColumn));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->icon().pixmap(32).isNull());
    QSignalSpy toggled(model.get(), &Model::toggleControllerRequested);
    button->click();
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0), QList<QVariant>({0, true}));
    EXPECT_TRUE(button->isChecked());
    model->actionForDevice(manageable, Model::ControllerAction)->setChecked(false);
    EXPECT_FALSE(button->isChecked());
}

} // namespace
