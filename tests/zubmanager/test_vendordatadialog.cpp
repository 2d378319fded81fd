#include "devicedialogfixture.h"

#include "comm/deviceextensionblocks.h"
#include "zubmanager/vendordatadialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <functional>

namespace {

class VendorDataDialogTest : public DeviceDialogFixture
{
protected:
    std::unique_ptr<VendorDataDialog> open()
    {
        auto dialog = std::make_unique<VendorDataDialog>(&device, repo());
        dialog->show();
        return dialog;
    }
    static QPushButton *button(QDialog &dialog, QDialogButtonBox::StandardButton which)
    {
        return child<QDialogButtonBox>(dialog, "buttonBox")->button(which);
    }
};

TEST_F(VendorDataDialogTest, OkSendsTheIdentityBlockAloneAndClosesWhenTheWriteHasFinished)
{
    setIdentity(0x05, 0x80, 1234, 3);
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("System Vendor Data"));
    EXPECT_EQ(child<QLabel>(*dialog, "connLabel")->text(),
              QStringLiteral("Enter Vendor Data for \"Amp\" (%1):").arg(device.connectionInfo().toString()));

    QTest::mouseClick(button(*dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    settle();
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().at(0).selector, 1);
    EXPECT_EQ(writes().at(0).rest.toHex(),
              QByteArray("0212"
                         "05000000"
                         "8000"
                         "d204"
                         "03"
                         "00000000000000"));
    EXPECT_TRUE(dialog->isVisible());

    transport.answer(transport.queued.at(0));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// The label names the device whose identity is written: a name with markup characters shows as it is stored.
TEST_F(VendorDataDialogTest, LabelShowsTheDeviceNameAsStored)
{
    for (const QString &name :
         {QStringLiteral("Amp <Main>"), QStringLiteral("L&amp;R"), QStringLiteral("<b>Stage</b>")}) {
        device.data.data().setName(name);
        auto dialog = open();
        EXPECT_EQ(shownText(child<QLabel>(*dialog, "connLabel")).toStdString(),
                  QStringLiteral("Enter Vendor Data for \"%1\" (%2):")
                      .arg(name, device.connectionInfo().toString())
                      .toStdString());
    }
}

TEST_F(VendorDataDialogTest, TheBlockIsMadeOfTheBoxesAndCarriesNoFeatureBitAboveSix)
{
    setIdentity(0xFFFFFF00u | 0x01, 130, 7, 255);
    auto dialog = open();
    child<QSpinBox>(*dialog, "deviceIdBox")->setValue(0x1234);
    child<QSpinBox>(*dialog, "serialNumberSpinBox")->setValue(65535);
    child<QSpinBox>(*dialog, "vidBox")->setValue(2);
    child<QCheckBox>(*dialog, "analog2CheckBox")->click();
    child<QCheckBox>(*dialog, "ultimoCheckBox")->click();
    child<QCheckBox>(*dialog, "extMCUCheckBox")->click();

    dialog->accept();
    settle();
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().at(0).rest, makeIdentityBlock(0x44, 0x1234, 65535, QelTypes::VendorId::Arvell));
}

TEST_F(VendorDataDialogTest, FeatureBoxesFollowTheBitsInOrder)
{
    const char *names[] = {"analog2CheckBox",     "aESCheckBox",         "ultimoCheckBox", "sRConverterCheckBox",
                           "intShiftRegCheckBox", "extShiftRegCheckBox", "extMCUCheckBox"};
    for (int bit = 0; bit < 7; ++bit) {
        setIdentity(1u << bit, 130, 1, 1);
        auto dialog = open();
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(child<QCheckBox>(*dialog, names[i])->isChecked(), i == bit) << bit << " " << names[i];
    }
}

TEST_F(VendorDataDialogTest, DisplaysFollowTheBoxes)
{
    setIdentity(0, 0xBEEF, 1, 255);
    auto dialog = open();
    auto *typeName = child<QLineEdit>(*dialog, "deviceIdDisplay");
    auto *vendorName = child<QLineEdit>(*dialog, "vidDisplay");
    EXPECT_EQ(typeName->text(), QStringLiteral("-- unknown --"));
    EXPECT_EQ(vendorName->text(), QStringLiteral("NOT SET"));

    child<QSpinBox>(*dialog, "deviceIdBox")->setValue(130);
    EXPECT_EQ(typeName->text(), repo()->deviceNameByTypeId(130));
    EXPECT_FALSE(typeName->text().isEmpty());
    child<QSpinBox>(*dialog, "vidBox")->setValue(16);
    EXPECT_EQ(vendorName->text(), QStringLiteral("0x10"));
}

// The vendor name beside the id only shows the id's name: a name typed there would be written nowhere, so neither
// display takes typing.
TEST_F(VendorDataDialogTest, TheNameDisplaysCannotBeTypedOver)
{
    setIdentity(0, 130, 1, 255);
    auto dialog = open();
    for (const char *name : {"deviceIdDisplay", "vidDisplay"}) {
        auto *display = child<QLineEdit>(*dialog, name);
        const QString shown = display->text();
        display->setFocus();
        QTest::keyClicks(display, QStringLiteral("Acme"));
        EXPECT_EQ(display->text(), shown) << name;
        EXPECT_TRUE(display->isReadOnly()) << name;
    }
}

TEST(VendorDisplayText, NamesTheKnownVendorsAndShowsOthersInHex)
{
    const struct
    {
        quint8 id;
        const char *text;
    } cases[] = {{255, "NOT SET"}, {16, "0x10"},  {0, "0x0"},    {5, "0x5"},  {254, "0xfe"},
                 {1, "ZENK"},      {2, "Arvell"}, {3, "Tamsin"}, {4, "Orbek"}};
    for (const auto &c : cases)
        EXPECT_EQ(vendorDisplayText(c.id), QLatin1String(c.text)) << int(c.id);
}

TEST_F(VendorDataDialogTest, CancelSendsNothing)
{
    auto dialog = open();
    QTest::mouseClick(button(*dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(VendorDataDialogTest, AnOfflineDeviceLeavesOnlyCancel)
{
    device.setOnline(false);
    auto dialog = open();
    EXPECT_FALSE(button(*dialog, QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(button(*dialog, QDialogButtonBox::Cancel)->isEnabled());
    // Going online later changes nothing: the state is taken once.
    device.setOnline(true);
    EXPECT_FALSE(button(*dialog, QDialogButtonBox::Ok)->isEnabled());
}

// How a write of the entered identity ends without reaching the device.
struct VendorDataFailure
{
    const char *name;
    // Unplugged before Ok: nothing is sent at all.
    bool unplugged;
    std::function<void(FakeCommunicator &, const DeviceCommand &)> end;
    const char *text;

    friend void PrintTo(const VendorDataFailure &failure, std::ostream *os) { *os << failure.name; }
};

class VendorDataFailureTest : public VendorDataDialogTest, public testing::WithParamInterface<VendorDataFailure>
{
};

// The device is unplugged while the dialog is open (another amplifier may take its serial line: nothing may be
// written there), or the write times out or is rejected: the failure is told, and the identity typed in stays in the
// dialog to be sent again once the device answers, instead of being thrown away with the dialog.
TEST_P(VendorDataFailureTest, IsReportedAndTheEntryStaysToBeSentAgain)
{
    const VendorDataFailure &c = GetParam();
    setIdentity(0x05, 0x80, 1234, 3);
    auto dialog = open();
    child<QSpinBox>(*dialog, "deviceIdBox")->setValue(0x1234);
    child<QSpinBox>(*dialog, "serialNumberSpinBox")->setValue(4242);
    child<QSpinBox>(*dialog, "vidBox")->setValue(2);
    child<QCheckBox>(*dialog, "aESCheckBox")->click();
    const QByteArray entered = makeIdentityBlock(0x07, 0x1234, 4242, QelTypes::VendorId::Arvell);
    QPushButton *ok = button(*dialog, QDialogButtonBox::Ok);

    if (c.unplugged)
        device.setOnline(false);
    QTest::mouseClick(ok, Qt::LeftButton);
    settle();
    if (c.unplugged) {
        EXPECT_TRUE(transport.queued.isEmpty());
    } else {
        ASSERT_EQ(writes().size(), 1);
        EXPECT_EQ(writes().at(0).rest, entered);
        c.end(transport, transport.queued.at(0));
    }
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).title, QStringLiteral("Error Sending Vendor Data"));
    EXPECT_EQ(boxes.shown.at(0).text, QLatin1String(c.text));

    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(child<QSpinBox>(*dialog, "deviceIdBox")->value(), 0x1234);
    EXPECT_EQ(child<QSpinBox>(*dialog, "serialNumberSpinBox")->value(), 4242);
    EXPECT_EQ(child<QSpinBox>(*dialog, "vidBox")->value(), 2);
    EXPECT_TRUE(child<QCheckBox>(*dialog, "aESCheckBox")->isChecked());
    ASSERT_TRUE(ok->isEnabled());

    // Sent again as entered; its success closes the dialog.
    transport.queued.clear();
    device.setOnline(true);
    QTest::mouseClick(ok, Qt::LeftButton);
    settle();
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().at(0).rest, entered);
    transport.answer(transport.queued.at(0));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(boxes.shown.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    VendorData, VendorDataFailureTest,
    testing::Values(VendorDataFailure {"Unplugged", true, nullptr,
                                       "Sending vendor data failed: \"Amp\" is no longer connected. Nothing was sent."},
                    VendorDataFailure {"TimedOut", false,
                                       [](FakeCommunicator &t, const DeviceCommand &cmd) { t.timeOut(cmd); },
                                       "Sending vendor data failed: Request timed out."},
                    VendorDataFailure {"Rejected", false,
                                       [](FakeCommunicator &t, const DeviceCommand &cmd) { t.answerError(cmd, 1); },
                                       "Sending vendor data failed: Request rejected by device."}),
    [](const testing::TestParamInfo<VendorDataFailure> &info) { return std::string(info.param.name); });

// Ok pressed again, with a box changed meanwhile, while the first write ran sent a second record: the first write's
// end closed the dialog as if both had been written, and a failure of the second was shown nowhere. One write at a
// time: Ok is off while it runs, and a second press sends nothing.
TEST_F(VendorDataDialogTest, OkAgainWhileTheWriteRunsSendsNothingMore)
{
    setIdentity(0x05, 0x80, 1234, 3);
    auto dialog = open();
    auto *ok = button(*dialog, QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(ok->isEnabled());
    child<QSpinBox>(*dialog, "vidBox")->setValue(4);
    QTest::mouseClick(ok, Qt::LeftButton);
    dialog->accept();
    settle();
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().at(0).rest, makeIdentityBlock(0x05, 0x80, 1234, QelTypes::VendorId(3)));
    transport.answer(transport.queued.at(0));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(VendorDataDialogTest, ClosingWhileTheWriteRunsDropsItsReport)
{
    auto dialog = open();
    dialog->accept();
    settle();
    ASSERT_EQ(transport.queued.size(), 1);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    transport.timeOut(transport.queued.at(0));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

} // namespace
