/*
 * Drives the vendor id dialog against a device on a fake transport, so a test decides when and how
 * the write ends. Tests set the device's identity, open the dialog, pick a vendor by its id and
 * click OK; the write then waits in `transport.queued` until the test answers, rejects or times it
 * out. What follows is read from the dialog's visibility and result and from the message boxes
 * recorded in `boxes`. `settle()` has to come between the click and a look at the queue.
 */
#include "devicedialogfixture.h"

#include "comm/base/deviceerror.h"
#include "comm/vendoriddialog.h"
#include "support/eventloop.h"
#include "support/showntext.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <functional>

namespace {

class VendorIdDialogTest : public DeviceDialogFixture
{
protected:
    // Uses `show()` and not `exec()`, so the call returns at once and the test goes on with the
    // dialog open. The caller owns the dialog.
    std::unique_ptr<VendorIdDialog> open()
    {
        auto dialog = std::make_unique<VendorIdDialog>(&device);
        dialog->show();
        return dialog;
    }
    static QPushButton *ok(QDialog &dialog)
    {
        return child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
    }
    static void choose(QDialog &dialog, int vendorId)
    {
        auto *selector = child<QComboBox>(dialog, "vendorSelector");
        // `findData` gives -1 for an id that is not listed, which would clear the selection, so
        // pass one of the listed ids, 1 to 4.
        selector->setCurrentIndex(selector->findData(vendorId));
    }
    // A dialog whose OK has sent the write of vendor 3 to a device of vendor 1.
    std::unique_ptr<VendorIdDialog> openWriting()
    {
        // The vendor has to differ from the 3 chosen below, or OK would stay disabled and the
        // click would send nothing.
        setIdentity(0, 130, 1, 1);
        auto dialog = open();
        choose(*dialog, 3);
        QTest::mouseClick(ok(*dialog), Qt::LeftButton);
        settle();
        // An ASSERT cannot be used in a function that returns a value, so callers check the queue
        // again before they take `at(0)`.
        EXPECT_EQ(transport.queued.size(), 1);
        return dialog;
    }
};

TEST_F(VendorIdDialogTest, FormShowsTheDeviceAndItsCurrentVendor)
{
    setIdentity(0, 130, 1, 2);
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Change Vendor Id..."));
    EXPECT_EQ(child<QLabel>(*dialog, "headerLabel")->text(), QStringLiteral("<h2>Change Vendor Id for \"Amp\":</h2>"));
    EXPECT_EQ(child<QLineEdit>(*dialog, "currentVendorDisplay")->text(),
              dialog->vendorNameById(QelTypes::VendorId::Arvell));
    EXPECT_TRUE(child<QLineEdit>(*dialog, "currentVendorDisplay")->isReadOnly());
    auto *selector = child<QComboBox>(*dialog, "vendorSelector");
    ASSERT_EQ(selector->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(selector->itemData(i).toInt(), i + 1);
        EXPECT_EQ(selector->itemText(i), dialog->vendorNameById(QelTypes::VendorId(i + 1)));
    }
    // With no choice made, the selector starts at the device's current vendor.
    EXPECT_EQ(dialog->chosenVendorId(), 2);
}

// The header names the device whose identity is written: a name with markup characters shows as it is stored.
TEST_F(VendorIdDialogTest, HeaderShowsTheDeviceNameAsStored)
{
    for (const QString &name :
         {QStringLiteral("Amp <Main>"), QStringLiteral("L&amp;R"), QStringLiteral("<b>Stage</b>")}) {
        device.data.data().setName(name);
        auto dialog = open();
        // Compares the text as rendered, not the label's source: unescaped, `L&amp;R` would show
        // as `L&R` and `<b>Stage</b>` would lose its tags.
        EXPECT_EQ(shownText(child<QLabel>(*dialog, "headerLabel")).toStdString(),
                  QStringLiteral("Change Vendor Id for \"%1\":").arg(name).toStdString());
    }
}

// OK follows the online state and the choice; with no vendor chosen it stays off, since it would write vendor 0.
TEST_F(VendorIdDialogTest, OkFollowsTheOnlineStateAndTheChoice)
{
    const struct
    {
        int current;
        int chosen; // -1: leave the start choice
        bool online;
        // 0 when nothing is selected, as with the current vendors 255 and 9, which are not among
        // the entries 1 to 4.
        int chosenId;
        bool okEnabled;
    } cases[] = {
        {2, -1, true, 2, false},   {2, 3, true, 3, true},     {2, 3, false, 3, false},
        {2, 2, true, 2, false},    {255, -1, true, 0, false}, {9, -1, true, 0, false},
        {255, 1, true, 1, true},   {255, 1, false, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("current %1, chosen %2, online %3").arg(c.current).arg(c.chosen).arg(c.online)
                         .toStdString());
        setIdentity(0, 130, 1, quint8(c.current));
        device.setOnline(c.online);
        auto dialog = open();
        if (c.chosen >= 0)
            choose(*dialog, c.chosen);
        EXPECT_EQ(dialog->chosenVendorId(), c.chosenId);
        EXPECT_EQ(ok(*dialog)->isEnabled(), c.okEnabled);
        // OK follows the device when it changes its online state.
        device.setOnline(!c.online);
        // The state has just been flipped, so `!c.online` is the present one. For {2, 3, false}
        // the device is now online and 3 is neither 0 nor 2, so OK turns on; for {2, 3, true} it
        // turns off.
        EXPECT_EQ(ok(*dialog)->isEnabled(), c.chosenId != 0 && c.chosenId != c.current && !c.online);
        device.setOnline(true);
    }
}

TEST_F(VendorIdDialogTest, OkWritesTheCurrentIdentityWithTheChosenVendorAndClosesWhenTheWriteHasFinished)
{
    // The first three values differ from those set after opening, so the payload shows which set
    // was used.
    setIdentity(0x85, 0x1234, 4321, 1);
    auto dialog = open();
    choose(*dialog, 4);
    // What the device reports when OK is clicked counts, not what it reported when the dialog opened.
    setIdentity(0x05, 0x0082, 1234, 1);
    QTest::mouseClick(ok(*dialog), Qt::LeftButton);
    settle();
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().at(0).selector, 1);
    // Numbers go out with the low byte first: 0x05 in four bytes, 0x0082 as 8200, 1234 (0x04d2) as
    // d204, then the chosen vendor 04 in place of the device's 1.
    EXPECT_EQ(writes().at(0).rest.toHex(), QByteArray("0212"
                                                      "05000000"
                                                      "8200"
                                                      "d204"
                                                      "04"
                                                      "00000000000000"));
    // Open until the write has ended, and no second write meanwhile.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(ok(*dialog)->isEnabled());
    // Calling `accept()` directly gets past the disabled button, so the dialog itself has to
    // refuse a second write.
    dialog->accept();
    settle();
    EXPECT_EQ(writes().size(), 1);

    transport.answer(transport.queued.at(0));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// How the write of the chosen vendor ends without reaching the device.
struct VendorIdFailure
{
    // Also becomes the suffix of the test's name, so it may hold just letters, digits and
    // underscores.
    const char *name;
    // Ends the queued command it is given, by an error answer or a timeout.
    std::function<void(FakeCommunicator &, const DeviceCommand &)> end;
    const char *reason;

    // Found by googletest through the argument's type; it prints the case's name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const VendorIdFailure &failure, std::ostream *os) { *os << failure.name; }
};

// The base is already a test fixture, so the parameter is mixed in with `WithParamInterface`;
// `TestWithParam` would add a second `testing::Test` base.
class VendorIdFailureTest : public VendorIdDialogTest, public testing::WithParamInterface<VendorIdFailure>
{
};

// A write that is rejected or not answered is reported, and the dialog stays with the vendor chosen, to be sent again.
TEST_P(VendorIdFailureTest, IsReportedAndTheChoiceStaysToBeSentAgain)
{
    auto dialog = openWriting();
    ASSERT_EQ(transport.queued.size(), 1);
    GetParam().end(transport, transport.queued.at(0));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !boxes.shown.isEmpty(); }, TestSupport::WillHappenMs));
    EXPECT_EQ(boxes.shown.at(0).title, QStringLiteral("Error Setting Vendor ID"));
    EXPECT_EQ(boxes.shown.at(0).text,
              QStringLiteral("Oops! Something went wrong while trying to assign a new vendor id to \"Amp\":\n%1")
                  .arg(QLatin1String(GetParam().reason)));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->chosenVendorId(), 3);
    ASSERT_TRUE(ok(*dialog)->isEnabled());

    // Takes the failed write out, so that `at(0)` below is the one sent again.
    transport.queued.clear();
    QTest::mouseClick(ok(*dialog), Qt::LeftButton);
    settle();
    ASSERT_EQ(writes().size(), 1);
    // The vendor byte follows two leading bytes and fields of four, two and two bytes: 2 + 4 + 2 +
    // 2 = 10.
    EXPECT_EQ(quint8(writes().at(0).rest.at(10)), 3);
    transport.answer(transport.queued.at(0));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Still the one box of the failure; the successful second write adds none.
    EXPECT_EQ(boxes.shown.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    VendorId, VendorIdFailureTest,
    testing::Values(VendorIdFailure {"Rejected",
                                     [](FakeCommunicator &t, const DeviceCommand &cmd) {
                                         t.answerError(cmd, DeviceError::BadRequest);
                                     },
                                     "Request rejected by device."},
                    VendorIdFailure {"TimedOut", [](FakeCommunicator &t, const DeviceCommand &cmd) { t.timeOut(cmd); },
                                     "Request timed out."}),
    [](const testing::TestParamInfo<VendorIdFailure> &info) { return std::string(info.param.name); });

// The report names the device as it is, also by a name that looks like markup.
TEST_F(VendorIdDialogTest, ARejectedWriteNamesTheDeviceAsItIs)
{
    device.data.data().setName(QStringLiteral("<b>Amp</b> & <A>"));
    QString seen;
    // Runs while the box is open, the time to read its label as rendered. `qt_msgbox_label` is the
    // object name Qt gives a message box's text label.
    boxes.beforeAnswer = [&seen](QMessageBox *box) {
        seen = TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    auto dialog = openWriting();
    ASSERT_EQ(transport.queued.size(), 1);
    transport.answerError(transport.queued.at(0), DeviceError::BadRequest);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !seen.isEmpty(); }, TestSupport::WillHappenMs));
    EXPECT_EQ(seen,
              QStringLiteral("Oops! Something went wrong while trying to assign a new vendor id to "
                             "\"<b>Amp</b> & <A>\":\nRequest rejected by device."));
}

TEST_F(VendorIdDialogTest, CancelClosesAtOnceAndAWriteEndingLaterShowsNothing)
{
    auto dialog = openWriting();
    ASSERT_EQ(transport.queued.size(), 1);
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
    // The dialog is hidden but still exists here, so the late failure can reach it; `settle()`
    // then gives a box the time to appear before its absence is checked.
    transport.timeOut(transport.queued.at(0));
    settle();
    EXPECT_TRUE(boxes.shown.isEmpty());
}

} // namespace
