/*
 * Operates the dialog that builds simulated devices through its own widgets, found by object name,
 * and compares the outcome with what the device manager announces. Building a device, or bringing
 * one back online, makes the manager emit its found and initialised signals, which the fixture
 * collects in order. The tests click, type and select as a user would, then read the device, the
 * list model or the log. Clicks take effect before they return, so only a rename has to be waited
 * for.
 */
#include "devicemanagerfixture.h"

#include "communication/mockdevicedialog.h"
#include "communication/zubdevicemanager.h"
#include "presetlogic/applicationrepository.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>

namespace {

class MockDeviceDialogTest : public testing::Test
{
protected:
    MockDeviceDialogTest()
    {
        // Connected before the dialog exists, so that no announcement can be missed.
        QObject::connect(&manager, &ZubDeviceManager::deviceFound, [this](Device *d) { announced << d; });
        QObject::connect(&manager, &ZubDeviceManager::deviceInitialized, [this](Device *d) { initialised << d; });
        // A default-constructed listing stands in for the serial ports of the machine, so hardware
        // attached to it does not add announcements of its own.
        manager.setSerialPortEnumerator(
            std::make_unique<ListedPortEnumerator>(std::make_shared<ListedPortEnumerator::Listing>()));
        dialog = std::make_unique<MockDeviceDialog>(&ApplicationRepository::repository(), &manager);
        dialog->show();
    }
    ~MockDeviceDialogTest() override
    {
        // The dialog goes while the manager it was given still exists, and the deletions it left
        // pending are run before the manager is destroyed with the other members.
        dialog.reset();
        TestSupport::drainDeferredDeletes();
    }

    template<typename T> T *child(const char *name) const
    {
        // EXPECT is used because ASSERT needs a function returning void. After a failure null goes
        // back to the caller, so the object names in the dialog must match those used here.
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QAbstractItemModel *list() const { return child<QListView>("deviceListView")->model(); }
    // The row counts announcements, not list rows. The two agree until a device comes back online
    // and is announced a second time.
    Device *deviceAt(int row) const { return announced.at(row); }

    void build() { QTest::mouseClick(child<QPushButton>("buildButton"), Qt::LeftButton); }
    void toggleRow(int row)
    {
        auto *view = child<QListView>("deviceListView");
        // ClearAndSelect drops an earlier selection, so the button acts on this row alone.
        view->selectionModel()->select(list()->index(row, 0), QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(child<QPushButton>("toggleOnlineButton"), Qt::LeftButton);
    }

    ZubDeviceManager manager {&ApplicationRepository::repository(), QHostAddress()};
    // The announcements, in order.
    QList<Device *> announced;
    QList<Device *> initialised;
    std::unique_ptr<MockDeviceDialog> dialog;
};

TEST_F(MockDeviceDialogTest, OffersTheDeviceTypesWithTheirNames)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Mock Device Manager"));
    EXPECT_EQ(child<QLabel>("label")->text(), QStringLiteral("<h1>ZEVE ROVI</h1>"));
    auto *types = child<QComboBox>("typeSelector");
    // The order counts as well: the first entry, 140, is the type that is built when no other is
    // chosen.
    const QList<quint16> expected {140, 146, 141, 147, 142, 148, 143, 149, 128, 150, 144,
                                   151, 145, 152, 129, 130, 131, 132, 133, 136, 137};
    ASSERT_EQ(types->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(types->itemData(i).toUInt(), expected.at(i)) << i;
        EXPECT_EQ(types->itemText(i), ApplicationRepository::repository().deviceNameByTypeId(expected.at(i))) << i;
    }
}

TEST_F(MockDeviceDialogTest, BuildingTwiceGivesTwoAnnouncedDevicesOfEqualIdentity)
{
    build();
    build();
    ASSERT_EQ(announced.count(), 2);
    EXPECT_EQ(initialised.count(), 2);
    Device *first = deviceAt(0);
    Device *second = deviceAt(1);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->deviceData().data().toByteArray(), second->deviceData().data().toByteArray());
    EXPECT_EQ(first->typeId(), 140);
    EXPECT_EQ(first->deviceData().features(), 0u);
    EXPECT_EQ(first->name(), QStringLiteral("My Mock"));
    EXPECT_TRUE(first->isOnline());

    ASSERT_EQ(list()->rowCount(), 2);
    EXPECT_EQ(list()->index(1, 0).data().toString(), QStringLiteral("My Mock"));
    // The row has text for display only; asked for the edit role, it gives an invalid value.
    EXPECT_FALSE(list()->index(1, 0).data(Qt::EditRole).isValid());
}

TEST_F(MockDeviceDialogTest, TheBoxesGiveTheFeatureWord)
{
    // The Dante box stands for bit 2 alone and the AES box for all the other bits: 0xFFFFFFFB is
    // the complement of 4, and both together fill the word to 0xFFFFFFFF.
    const struct
    {
        bool aes;
        bool dante;
        quint32 features;
    } cases[] = {{false, false, 0}, {true, false, 0xFFFFFFFB}, {false, true, 4}, {true, true, 0xFFFFFFFF}};
    // Devices pile up from case to case, so each case reads the row it has just added.
    int row = 0;
    for (const auto &c : cases) {
        child<QCheckBox>("aesBox")->setChecked(c.aes);
        child<QCheckBox>("danteBox")->setChecked(c.dante);
        build();
        ASSERT_EQ(announced.count(), row + 1);
        EXPECT_EQ(deviceAt(row)->deviceData().features(), c.features) << c.aes << c.dante;
        ++row;
    }
}

TEST_F(MockDeviceDialogTest, TheSelectedTypeAndNameGoToTheNextDeviceOnly)
{
    build();
    auto *types = child<QComboBox>("typeSelector");
    // Looked up by type number, so the test does not depend on the position in the selector.
    types->setCurrentIndex(types->findData(131));
    auto *name = child<QLineEdit>("nameEdit");
    // Typing over a selection replaces the old name. Clearing the field first would put "BAD NAME"
    // there, and the typed text would join it.
    name->selectAll();
    QTest::keyClicks(name, "Rack 2");
    build();
    ASSERT_EQ(announced.count(), 2);
    EXPECT_EQ(deviceAt(0)->typeId(), 140);
    EXPECT_EQ(deviceAt(0)->name(), QStringLiteral("My Mock"));
    EXPECT_EQ(deviceAt(1)->typeId(), 131);
    EXPECT_EQ(deviceAt(1)->name(), QStringLiteral("Rack 2"));
    EXPECT_EQ(list()->index(1, 0).data().toString(), QStringLiteral("Rack 2"));
}

TEST_F(MockDeviceDialogTest, AnEmptyNameBecomesBadName)
{
    auto *name = child<QLineEdit>("nameEdit");
    name->clear();
    // The replacement shows in the field itself as soon as it is emptied, before anything is
    // built.
    EXPECT_EQ(name->text(), QStringLiteral("BAD NAME"));
    build();
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(deviceAt(0)->name(), QStringLiteral("BAD NAME"));
}

// The device keeps its name in Latin-1: a character outside it is refused as the empty name is, never stored as '?'.
TEST_F(MockDeviceDialogTest, ANameOutsideLatin1BecomesBadName)
{
    auto *name = child<QLineEdit>("nameEdit");
    name->setText(QStringLiteral("B\u00fchne"));
    EXPECT_EQ(name->text(), QStringLiteral("B\u00fchne"));
    // U+00FC lies within Latin-1, which ends at U+00FF, and was kept above. U+03A9 lies outside,
    // and that one character costs the whole name.
    name->setText(QStringLiteral("B\u00fchne \u03a9"));
    EXPECT_EQ(name->text(), QStringLiteral("BAD NAME"));
    build();
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(deviceAt(0)->name(), QStringLiteral("BAD NAME"));
}

TEST_F(MockDeviceDialogTest, TheListShowsANewNameOnceTheDeviceTakesIt)
{
    build();
    build();
    ASSERT_EQ(announced.count(), 2);
    QSignalSpy changes(list(), &QAbstractItemModel::dataChanged);
    // Accepts a change whose range of rows covers row 1: rows 0 to 1 count, row 0 alone does not.
    const auto secondRowChanged = [&] {
        for (const QList<QVariant> &change : qAsConst(changes)) {
            const auto from = change.at(0).value<QModelIndex>();
            const auto to = change.at(1).value<QModelIndex>();
            if (from.row() <= 1 && to.row() >= 1)
                return true;
        }
        return false;
    };
    // The name is written by a command and so takes effect later; the spy is in place before the
    // submit to catch the device's report of it.
    QSignalSpy written(deviceAt(1), &Device::deviceDataChanged);
    deviceAt(1)->submitName(QStringLiteral("Renamed Mock"));
    ASSERT_TRUE(TestSupport::waitForSignals(written));
    EXPECT_TRUE(secondRowChanged());
    EXPECT_EQ(list()->index(1, 0).data().toString(), QStringLiteral("Renamed Mock"));
    // Both devices started with equal records, so this shows that the rename reached only the one
    // it was sent to.
    EXPECT_EQ(list()->index(0, 0).data().toString(), QStringLiteral("My Mock"));
}

TEST_F(MockDeviceDialogTest, TypingPastTheLongestNameKeepsWhatWasTyped)
{
    auto *name = child<QLineEdit>("nameEdit");
    name->selectAll();
    const QString typed = QStringLiteral("Left Main Hang Stage Right Amp 1 spare");
    QTest::keyClicks(name, typed);
    // The 38 typed characters are cut to 31, and the last one kept is the space after "Amp".
    // Neither the field nor the device may trim it.
    const QString kept = typed.left(31);
    EXPECT_EQ(name->text(), kept);
    build();
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(deviceAt(0)->name(), kept);
}

TEST_F(MockDeviceDialogTest, TogglingWithNothingSelectedOnlyWarns)
{
    build();
    LogCapture log;
    // Building a device does not select it, so the click finds no row to act on.
    QTest::mouseClick(child<QPushButton>("toggleOnlineButton"), Qt::LeftButton);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("What shall I toggle? No device selected.")));
    EXPECT_TRUE(deviceAt(0)->isOnline());
    EXPECT_EQ(announced.count(), 1);
}

TEST_F(MockDeviceDialogTest, TogglingTakesADeviceOfflineQuietlyAndAnnouncesItWhenBackOnline)
{
    build();
    build();
    Device *second = deviceAt(1);
    QSignalSpy onlineChanges(second, &Device::onlineStateChanged);

    toggleRow(1);
    EXPECT_FALSE(second->isOnline());
    EXPECT_TRUE(deviceAt(0)->isOnline());
    EXPECT_EQ(onlineChanges.count(), 1);
    EXPECT_EQ(announced.count(), 2);

    toggleRow(1);
    EXPECT_TRUE(second->isOnline());
    ASSERT_EQ(announced.count(), 3);
    // The third announcement carries the same pointer as the second, so a listener has to cope
    // with a device it already knows.
    EXPECT_EQ(deviceAt(2), second);
    EXPECT_EQ(initialised.count(), 3);
}

TEST_F(MockDeviceDialogTest, ATypeWithoutDefaultPresetBuildsNothingAndSaysSo)
{
    auto *types = child<QComboBox>("typeSelector");
    // The added entry takes the build to a type number that has no default preset.
    types->addItem(QStringLiteral("No such type"), 9999);
    types->setCurrentIndex(types->count() - 1);

    QString shown;
    QTimer closer;
    // The message box is modal and holds up build(), so it has to be closed from a timer running
    // in the box's own event loop. The timer repeats: ticks before the box is up find nothing and
    // do nothing. The text is read before the box is closed, since it may be gone once build()
    // returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(1);
    LogCapture log;
    build();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Cannot build a mock device")));
    EXPECT_TRUE(shown.contains(QStringLiteral("9999"))) << shown.toStdString();
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(list()->rowCount(), 0);
}

} // namespace
