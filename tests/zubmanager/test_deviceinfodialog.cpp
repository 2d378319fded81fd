/*
 * Drives the device info dialog through its widgets over a fake transport and checks what it
 * writes to the device. Flags and type travel in an identity block with selector 1, a new name in
 * the full record with selector 0. When both are due the block goes first and the record follows
 * its successful answer, so the tests answer transport.queued step by step and call settle() in
 * between. The failure tests also read the message boxes gathered in boxes.shown.
 */
#include "devicedialogfixture.h"

#include "comm/deviceextensionblocks.h"
#include "zubmanager/deviceinfodialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <functional>
#include <optional>

namespace {

class DeviceInfoDialogTest : public DeviceDialogFixture
{
protected:
    DeviceInfoDialogTest()
    {
        // The baseline that the expected blocks are worked out from. The two features are bits 0
        // and 3, so the feature word is 0x09; switching flag 2 on, for example, gives 0x0D.
        tDeviceData &r = device.data.data();
        r.setFeatures((1u << DeviceData::Analog2Feature) | (1u << DeviceData::SrcFeature));
        r.setTypeId(130);
        r.setSerial(4321);
        r.setVendorId(QelTypes::VendorId::Tamsin);
        r.setFirmwareVersion(FirmwareVersionNumber(1, 2, 3, 100));
        r.setName(QStringLiteral("Stage Left"));
    }
    // The dialog has to be shown, because a child widget's isVisible() stays false while its
    // window is hidden, and the tests judge the upload button by it. The caller owns the dialog,
    // which goes at the end of the caller's scope.
    std::unique_ptr<DeviceInfoDialog> open()
    {
        auto dialog = std::make_unique<DeviceInfoDialog>(&device, repo());
        dialog->show();
        return dialog;
    }
    // Finds a widget by its object name, so these names tie the tests to the dialog. The
    // expectation reports a missing widget by name but does not stop the test; the caller still
    // receives the null pointer.
    template<typename T> static T *child(QDialog &dialog, const QString &name)
    {
        T *widget = dialog.findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    static QLineEdit *edit(QDialog &dialog, const char *name) { return child<QLineEdit>(dialog, QLatin1String(name)); }
    // The feature bit is part of the object name: bit 3 is "flag3Box".
    static QCheckBox *flag(QDialog &dialog, int bit)
    {
        return child<QCheckBox>(dialog, QStringLiteral("flag%1Box").arg(bit));
    }
    static QSpinBox *typeBox(QDialog &dialog) { return child<QSpinBox>(dialog, QStringLiteral("deviceIdBox")); }
    // The upload button is the button box's standard Ok button under another label.
    static QPushButton *upload(QDialog &dialog)
    {
        return child<QDialogButtonBox>(dialog, QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    }
    // An ASSERT leaves only the function it stands in, so a hidden button ends this helper without
    // a click while the calling test goes on and fails at its next check.
    static void pressUpload(QDialog &dialog)
    {
        ASSERT_TRUE(upload(dialog)->isVisible());
        QTest::mouseClick(upload(dialog), Qt::LeftButton);
        settle();
    }
    // Goes through key events, as a user's typing does, so the field's length limit applies and
    // its edit signals fire. The field is empty for a moment between the two steps.
    static void retype(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    // The record a device-data write carries (after the selector).
    static tDeviceData writtenRecord(const QByteArray &rest)
    {
        // Bytes that do not form a record give an empty optional. A default record is returned
        // then, so the caller's comparisons fail instead of reading an absent value.
        const std::optional<tDeviceData> record = tDeviceData::fromBytes(rest);
        return record ? *record : tDeviceData();
    }
};

TEST_F(DeviceInfoDialogTest, ShowsTheDeviceAndHidesTheUploadButtonUntilAChange)
{
    QByteArray extension = makeModelBlock(QStringLiteral("PowerBox"), 0x0102);
    device.extension = DeviceDataExtension(extension);
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Device Info"));
    EXPECT_EQ(edit(*dialog, "deviceNameLineEdit")->text(), QStringLiteral("Stage Left"));
    EXPECT_EQ(edit(*dialog, "vendorLineEdit")->text(), QStringLiteral("Tamsin"));
    EXPECT_EQ(edit(*dialog, "modelLineEdit")->text(), QStringLiteral("PowerBox"));
    // The middle part is the type id, 130 being 0x82, and the last part is the 0x0102 put into the
    // model block above.
    EXPECT_EQ(edit(*dialog, "modelIdLineEdit")->text(), QStringLiteral("0x03:0082:0102"));
    EXPECT_EQ(typeBox(*dialog)->value(), 130);
    EXPECT_EQ(edit(*dialog, "deviceTypeLineEdit")->text(), repo()->deviceNameByTypeId(130));
    EXPECT_EQ(edit(*dialog, "firmwareVersionLineEdit")->text(), QStringLiteral("1.2.3.100-beta"));
    EXPECT_EQ(edit(*dialog, "serialNoLineEdit")->text(), QStringLiteral("4321"));
    EXPECT_EQ(edit(*dialog, "inputConfigurationLineEdit")->text(), QStringLiteral("2 Channel Analog + SR Converter"));
    // Bits 0 to 6 each have a check box; the baseline 0x09 sets just 0 and 3.
    for (int bit = 0; bit < 7; ++bit)
        EXPECT_EQ(flag(*dialog, bit)->isChecked(), bit == 0 || bit == 3) << bit;
    EXPECT_EQ(upload(*dialog)->text(), QStringLiteral("Upload Changes"));
    EXPECT_FALSE(upload(*dialog)->isVisible());

    flag(*dialog, 5)->click();
    EXPECT_TRUE(upload(*dialog)->isVisible());
    // Restoring the old value keeps the button.
    flag(*dialog, 5)->click();
    EXPECT_TRUE(upload(*dialog)->isVisible());
}

TEST_F(DeviceInfoDialogTest, EachKindOfChangeShowsTheUploadButton)
{
    const std::function<void(DeviceInfoDialogTest &, QDialog &)> changes[] = {
        [](DeviceInfoDialogTest &, QDialog &d) { QTest::keyClicks(edit(d, "deviceNameLineEdit"), "x"); },
        [](DeviceInfoDialogTest &, QDialog &d) { typeBox(d)->setValue(131); },
        [](DeviceInfoDialogTest &, QDialog &d) { flag(d, 6)->click(); },
    };
    for (const auto &change : changes) {
        // Each change needs a fresh dialog, because the upload button stays visible once a change
        // has shown it.
        auto dialog = open();
        ASSERT_FALSE(upload(*dialog)->isVisible());
        change(*this, *dialog);
        EXPECT_TRUE(upload(*dialog)->isVisible());
    }
}

TEST_F(DeviceInfoDialogTest, CloseSendsNothing)
{
    auto dialog = open();
    QTest::mouseClick(child<QDialogButtonBox>(*dialog, QStringLiteral("buttonBox"))->button(QDialogButtonBox::Close),
                      Qt::LeftButton);
    settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(upload(*dialog)->isVisible());
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(DeviceInfoDialogTest, ANameTypedBackSendsNothingAndCloses)
{
    auto dialog = open();
    QLineEdit *name = edit(*dialog, "deviceNameLineEdit");
    // The first edit brings up the button and the second undoes the change. The button stays, so
    // the upload itself has to find that nothing differs and close the dialog as rejected.
    retype(name, QStringLiteral("Other"));
    retype(name, QStringLiteral("Stage Left"));
    pressUpload(*dialog);
    EXPECT_TRUE(transport.queued.isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(DeviceInfoDialogTest, OnlyFlagsChangedSendsOneIdentityBlock)
{
    auto dialog = open();
    // Each click toggles a bit of the baseline: 0x09 loses bit 0 and becomes 0x08, then gains bit
    // 1 and becomes 0x0A.
    flag(*dialog, 0)->click();
    flag(*dialog, 1)->click();
    pressUpload(*dialog);
    // The whole button box is disabled while a write waits for its answer, which keeps a second
    // upload from starting meanwhile.
    EXPECT_FALSE(child<QDialogButtonBox>(*dialog, QStringLiteral("buttonBox"))->isEnabled());
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().at(0).selector, 1);
    EXPECT_EQ(writes().at(0).rest, makeIdentityBlock(0x0A, 130, 4321, QelTypes::VendorId::Tamsin));
    EXPECT_TRUE(dialog->isVisible());

    // The name was not touched, so the answer to the block completes the upload: no record follows
    // and the dialog closes without a message.
    transport.answer(transport.queued.at(0));
    settle();
    EXPECT_EQ(writes().size(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(DeviceInfoDialogTest, OnlyTheNameChangedSendsTheRecordAlone)
{
    auto dialog = open();
    retype(edit(*dialog, "deviceNameLineEdit"), QStringLiteral("Stage Right"));
    pressUpload(*dialog);
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().at(0).selector, 0);
    EXPECT_EQ(writes().at(0).rest.size(), tDeviceData::Size);
    // Starting from the device's own record shows that the write changes the name and leaves every
    // other byte as it was.
    tDeviceData expected = device.data.data();
    expected.setName(QStringLiteral("Stage Right"));
    EXPECT_EQ(writes().at(0).rest, expected.toByteArray());
    transport.answer(transport.queued.at(0));
    EXPECT_FALSE(dialog->isVisible());
}

// What another client changed while the dialog was open is no edit of the user's: an upload of the user's own change
// must not write the values the dialog still shows back over it.
TEST_F(DeviceInfoDialogTest, AnUploadKeepsWhatAnotherClientChangedMeanwhile)
{
    {
        // Renamed elsewhere; the user switches a flag.
        auto dialog = open();
        // Stands for the other client: the device's data changes under the open dialog, and the
        // signal announces it.
        device.data.data().setName(QStringLiteral("Renamed Elsewhere"));
        emit device.deviceDataChanged(&device);
        flag(*dialog, 0)->click();
        pressUpload(*dialog);
        ASSERT_EQ(writes().size(), 1);
        // The name field and the device now differ, but not through an edit of the user's, so just
        // the block for the flag may go out and no record may follow it.
        EXPECT_EQ(writes().at(0).selector, 1);
        transport.answer(transport.queued.at(0));
        settle();
        EXPECT_EQ(writes().size(), 1);
        EXPECT_FALSE(dialog->isVisible());
    }
    // The second part uses the same device and transport, so the earlier write and the foreign
    // name have to go first.
    transport.queued.clear();
    device.data.data().setName(QStringLiteral("Stage Left"));
    {
        // Given another type elsewhere; the user renames.
        auto dialog = open();
        device.data.data().setTypeId(131);
        emit device.deviceDataChanged(&device);
        retype(edit(*dialog, "deviceNameLineEdit"), QStringLiteral("Stage Right"));
        pressUpload(*dialog);
        ASSERT_EQ(writes().size(), 1);
        EXPECT_EQ(writes().at(0).selector, 0);
        // The record write replaces the type along with the name. It therefore has to be filled
        // from the device's present data, 131, and not from the 130 the dialog opened with.
        EXPECT_EQ(writtenRecord(writes().at(0).rest).typeId(), 131);
        EXPECT_EQ(writtenRecord(writes().at(0).rest).name(), QStringLiteral("Stage Right"));
    }
}

// The amplifier comes back while the dialog is open with other hardware (a card fitted while it was off) or flags
// and type set through another client: the identity block carries the user's own change over those, not the flags
// and type the dialog showed when it opened.
TEST_F(DeviceInfoDialogTest, AnIdentityChangeKeepsTheHardwareTheDeviceCameBackWith)
{
    // Each row gives the device's state after the change from elsewhere, the user's one edit, and
    // the block expected. In the first, 0x09 becomes 0x0B elsewhere; the user then clears bit 3,
    // which gives 0x03. Taking all the boxes as they were at opening would give 0x01 and lose bit
    // 1.
    const struct
    {
        const char *name;
        quint32 featuresMeanwhile;
        quint16 typeMeanwhile;
        std::function<void(DeviceInfoDialog &)> edit;
        quint32 features;
        quint16 typeId;
    } cases[] = {
        {"AesCardFittedThenSrcCleared", 0x0B, 130, [](DeviceInfoDialog &d) { flag(d, 3)->click(); }, 0x03, 130},
        {"RetypedThenAesSet", 0x09, 131, [](DeviceInfoDialog &d) { flag(d, 1)->click(); }, 0x0B, 131},
        {"SrcClearedThenRetyped", 0x01, 130, [](DeviceInfoDialog &d) { typeBox(d)->setValue(0x1234); }, 0x01, 0x1234},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The device and the transport outlive each round, so both are put back before the next
        // dialog opens.
        transport.queued.clear();
        device.data.data().setFeatures(0x09);
        device.data.data().setTypeId(130);
        // The dialog must open on 0x09 and 130 before the device changes; opened later, it would
        // simply show the new values and the row would prove nothing.
        auto dialog = open();
        device.data.data().setFeatures(c.featuresMeanwhile);
        device.data.data().setTypeId(c.typeMeanwhile);
        emit device.deviceDataChanged(&device);
        c.edit(*dialog);
        pressUpload(*dialog);
        ASSERT_EQ(writes().size(), 1);
        EXPECT_EQ(writes().at(0).selector, 1);
        // Compared as hex text so that a mismatch is readable in the test output.
        EXPECT_EQ(writes().at(0).rest.toHex().toStdString(),
                  makeIdentityBlock(c.features, c.typeId, 4321, QelTypes::VendorId::Tamsin).toHex().toStdString());
    }
}

TEST_F(DeviceInfoDialogTest, NameAndTypeGoAsBlockFirstThenTheRecordWithAllChanges)
{
    auto dialog = open();
    retype(edit(*dialog, "deviceNameLineEdit"), QStringLiteral("Renamed"));
    typeBox(*dialog)->setValue(0x1234);
    pressUpload(*dialog);
    ASSERT_EQ(writes().size(), 1);
    // The block has no place for the name; it carries the new type with the feature word unchanged
    // at 0x09.
    EXPECT_EQ(writes().at(0).rest, makeIdentityBlock(0x09, 0x1234, 4321, QelTypes::VendorId::Tamsin));

    // The record waits for this answer: until now exactly one write has gone out.
    transport.answer(transport.queued.at(0));
    settle();
    ASSERT_EQ(writes().size(), 2);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(writes().at(1).selector, 0);
    // The test leaves device.data at type 130 and the old name, so both new values must come from
    // the edits still held by the dialog. A record with the old type would undo the block just
    // written.
    const tDeviceData record = writtenRecord(writes().at(1).rest);
    EXPECT_EQ(record.name(), QStringLiteral("Renamed"));
    EXPECT_EQ(record.typeId(), 0x1234);
    EXPECT_EQ(record.features(), 0x09u);
    EXPECT_EQ(record.serial(), 4321);

    transport.answer(transport.queued.at(1));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// How an upload of a new name and flag ends without reaching the device.
struct DeviceInfoFailure
{
    const char *name;
    // The point at which the upload ends: before anything is sent, at the first write, or at the
    // second one after the block has succeeded.
    enum Stage { Unplugged, Block, Record } stage;
    // Ends the pending command in the way the case wants. It is null for Unplugged, where no
    // command is queued to end.
    std::function<void(FakeCommunicator &, const DeviceCommand &)> end;
    const char *text;

    // GoogleTest finds this friend by argument-dependent lookup and prints the case's name instead
    // of the raw bytes of the struct.
    friend void PrintTo(const DeviceInfoFailure &failure, std::ostream *os) { *os << failure.name; }
};

// The base is already a GoogleTest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second testing::Test base.
class DeviceInfoFailureTest : public DeviceInfoDialogTest, public testing::WithParamInterface<DeviceInfoFailure>
{
};

// The device is unplugged while the dialog is open (another amplifier may take its serial line: nothing may be
// renamed or retyped there), or a write times out or is rejected: the failure is told, nothing follows a failed
// write, and the changes typed in stay in the dialog to be uploaded again, instead of being thrown away with it.
TEST_P(DeviceInfoFailureTest, IsReportedAndTheChangesStayToBeUploadedAgain)
{
    const DeviceInfoFailure &c = GetParam();
    auto dialog = open();
    retype(edit(*dialog, "deviceNameLineEdit"), QStringLiteral("Renamed"));
    flag(*dialog, 2)->click();
    // The baseline 0x09 with flag 2, worth 0x04, added gives 0x0D.
    const QByteArray block = makeIdentityBlock(0x0D, 130, 4321, QelTypes::VendorId::Tamsin);

    // The connection goes after the edits and before the upload, so the dialog has to look at it
    // when the button is pressed, not only when it opens.
    if (c.stage == DeviceInfoFailure::Unplugged)
        device.setOnline(false);
    pressUpload(*dialog);
    if (c.stage == DeviceInfoFailure::Unplugged) {
        EXPECT_TRUE(transport.queued.isEmpty());
    } else {
        ASSERT_EQ(writes().size(), 1);
        EXPECT_EQ(writes().at(0).rest, block);
        if (c.stage == DeviceInfoFailure::Record) {
            transport.answer(transport.queued.at(0));
            // The device reads its data back after the block.
            device.data.data().setFeatures(0x0D);
            // Lets the record write follow the block, so that the last queued command below is the
            // record in this stage and the block in the other.
            settle();
            ASSERT_EQ(writes().size(), 2);
        }
        c.end(transport, transport.queued.last());
        settle();
        // After a failed block the name is not written.
        EXPECT_EQ(writes().size(), c.stage == DeviceInfoFailure::Record ? 2 : 1);
    }
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).title, QStringLiteral("Failed Setting Device Info"));
    EXPECT_EQ(boxes.shown.at(0).text, QLatin1String(c.text));

    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(edit(*dialog, "deviceNameLineEdit")->text(), QStringLiteral("Renamed"));
    EXPECT_TRUE(flag(*dialog, 2)->isChecked());
    // The button box was disabled during the write, so a failure has to enable it again; otherwise
    // the second press below would do nothing.
    ASSERT_TRUE(upload(*dialog)->isEnabled());

    // Uploaded again: what the device does not hold yet is written, and its success closes the dialog.
    transport.queued.clear();
    // Matters for the Unplugged case; in the others the device has been online throughout.
    device.setOnline(true);
    pressUpload(*dialog);
    // In the Record case the device already holds the flags as 0x0D, so only the name is left and
    // no block is due. In the other cases the block never took effect and has to go out again
    // before the record.
    if (c.stage != DeviceInfoFailure::Record) {
        ASSERT_EQ(writes().size(), 1);
        EXPECT_EQ(writes().at(0).rest, block);
        transport.answer(transport.queued.at(0));
        settle();
    }
    ASSERT_FALSE(transport.queued.isEmpty());
    const DeviceCommand recordWrite = transport.queued.last();
    ASSERT_EQ(writes().last().selector, 0);
    const tDeviceData record = writtenRecord(writes().last().rest);
    EXPECT_EQ(record.name(), QStringLiteral("Renamed"));
    // In the Record case the device holds this value by now; in the others the test has left it at
    // 0x09, so the flag has to come from the dialog's edit.
    EXPECT_EQ(record.features(), 0x0Du);
    transport.answer(recordWrite);
    EXPECT_FALSE(dialog->isVisible());
    // Still the one message from the failed attempt: the successful upload adds none.
    EXPECT_EQ(boxes.shown.size(), 1);
}

// The messages name the device "Stage Left", the name it still holds, and not the "Renamed" typed
// into the field. The last argument turns each case's name into the test's name, so those names
// must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    DeviceInfo, DeviceInfoFailureTest,
    testing::Values(
        DeviceInfoFailure {"Unplugged", DeviceInfoFailure::Unplugged, nullptr,
                           "Stage Left is no longer connected. Nothing was sent."},
        DeviceInfoFailure {"BlockTimedOut", DeviceInfoFailure::Block,
                           [](FakeCommunicator &t, const DeviceCommand &cmd) { t.timeOut(cmd); },
                           "I couldn't get an answer from Stage Left to our request for changing the Device Info."},
        DeviceInfoFailure {"BlockRejected", DeviceInfoFailure::Block,
                           [](FakeCommunicator &t, const DeviceCommand &cmd) { t.answerError(cmd, 1); },
                           "Setting Device Info on Stage Left failed due to a system error."},
        DeviceInfoFailure {"RecordTimedOut", DeviceInfoFailure::Record,
                           [](FakeCommunicator &t, const DeviceCommand &cmd) { t.timeOut(cmd); },
                           "I couldn't get an answer from Stage Left to our request for changing the Device Info."}),
    [](const testing::TestParamInfo<DeviceInfoFailure> &info) { return std::string(info.param.name); });

// The failure report names the device as it is, also by a name that looks like markup.
TEST_F(DeviceInfoDialogTest, AFailureReportShowsTheNameAsItIs)
{
    const QString name = QStringLiteral("Rack <A> & <b>B</b>");
    device.data.data().setName(name);
    const struct
    {
        std::function<void(FakeCommunicator &, const DeviceCommand &)> end;
        QString text;
    } cases[] = {
        {[](FakeCommunicator &t, const DeviceCommand &c) { t.timeOut(c); },
         "I couldn't get an answer from " + name + " to our request for changing the Device Info."},
        {[](FakeCommunicator &t, const DeviceCommand &c) { t.answerError(c, 1); },
         "Setting Device Info on " + name + " failed due to a system error."},
    };
    // The hook runs while the message box exists and reads what its label displays, since the text
    // set on the box would not tell whether markup was interpreted. "qt_msgbox_label" is the
    // object name Qt gives that label. Were the name taken as rich text, "<b>B</b>" would appear
    // as "B" and the comparison would fail.
    QStringList seen;
    boxes.beforeAnswer
        = [&seen](QMessageBox *box) { seen << shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        transport.queued.clear();
        seen.clear();
        auto dialog = open();
        flag(*dialog, 2)->click();
        pressUpload(*dialog);
        ASSERT_EQ(writes().size(), 1);
        c.end(transport, transport.queued.last());
        settle();
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen.at(0).toStdString(), c.text.toStdString());
    }
}

TEST_F(DeviceInfoDialogTest, FeatureBitsAboveSixAreClearedByAnyUpload)
{
    // Sets bits 16 to 31 besides bit 0. The dialog has boxes for bits 0 to 6 only, so the word it
    // puts together is 0x01.
    device.data.data().setFeatures(0xFFFF0000u | 0x01);
    auto dialog = open();
    // Typing the name and restoring it serves only to bring up the upload button. No edit remains,
    // yet a block goes out, because the feature word without the upper bits differs from the
    // device's.
    QLineEdit *name = edit(*dialog, "deviceNameLineEdit");
    retype(name, QStringLiteral("Other"));
    retype(name, QStringLiteral("Stage Left"));
    pressUpload(*dialog);
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writes().at(0).rest, makeIdentityBlock(0x01, 130, 4321, QelTypes::VendorId::Tamsin));
}

TEST_F(DeviceInfoDialogTest, AnUnknownTypeShowsNoNameUntilTheTypeChanges)
{
    // Neither 0xBEEF nor 0xBEEE has a name. At opening the field stays empty; the "-- unknown --"
    // text appears only once the type box changes.
    device.data.data().setTypeId(0xBEEF);
    auto dialog = open();
    QLineEdit *typeName = edit(*dialog, "deviceTypeLineEdit");
    EXPECT_TRUE(typeName->text().isEmpty());
    typeBox(*dialog)->setValue(0xBEEE);
    EXPECT_EQ(typeName->text(), QStringLiteral("-- unknown --"));
    typeBox(*dialog)->setValue(130);
    EXPECT_EQ(typeName->text(), repo()->deviceNameByTypeId(130));
}

TEST_F(DeviceInfoDialogTest, TheNameFieldTakesAtMost31Characters)
{
    auto dialog = open();
    QLineEdit *name = edit(*dialog, "deviceNameLineEdit");
    retype(name, QString(31, QLatin1Char('a')));
    EXPECT_EQ(name->text().size(), 31);
    // The 32nd keystroke is dropped and the text stays as it was. The record's name field has 32
    // bytes, and the last one is kept for the terminating zero.
    QTest::keyClicks(name, "b");
    EXPECT_EQ(name->text(), QString(31, QLatin1Char('a')));
}

// A record whose name field lacks its zero byte holds a 32-character name, one more than the field shows. Showing it
// cut is no rename: a change of the type or the flags alone must not write the cut name back.
TEST_F(DeviceInfoDialogTest, ANameLongerThanTheFieldIsNotWrittenBackCut)
{
    const QString full(tDeviceData::NameFieldSize, QLatin1Char('N'));
    // Storing 31 characters first gives a run that can be found again in the raw bytes; the byte
    // 31 places after its start is the terminator that gets overwritten.
    device.data.data().setName(full.left(tDeviceData::MaxNameLength));
    QByteArray bytes = device.data.data().toByteArray();
    // The zero byte that ends the longest name the field takes becomes a 32nd character.
    bytes[bytes.indexOf(full.left(tDeviceData::MaxNameLength).toLatin1()) + tDeviceData::MaxNameLength] = 'N';
    device.data.data() = *tDeviceData::fromBytes(bytes);
    // Without a stored name of 32 characters the cases below would pass without testing the cut,
    // so the test stops here if the patch did not take.
    ASSERT_EQ(device.data.name(), full);

    // Each row makes one real change to the type or flags and expects its block alone. In the last
    // one the name is typed back as the field showed it, with 31 characters; that has to count as
    // unchanged although the device holds 32.
    const struct
    {
        const char *name;
        std::function<void(QDialog &)> change;
        QByteArray block;
    } cases[] = {
        {"a flag", [](QDialog &d) { flag(d, 2)->click(); },
         makeIdentityBlock(0x0D, 130, 4321, QelTypes::VendorId::Tamsin)},
        {"the type", [](QDialog &d) { typeBox(d)->setValue(131); },
         makeIdentityBlock(0x09, 131, 4321, QelTypes::VendorId::Tamsin)},
        {"a name typed and typed back",
         [](QDialog &d) {
             QLineEdit *name = edit(d, "deviceNameLineEdit");
             const QString shown = name->text();
             retype(name, QStringLiteral("Other"));
             retype(name, shown);
             typeBox(d)->setValue(131);
         },
         makeIdentityBlock(0x09, 131, 4321, QelTypes::VendorId::Tamsin)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        transport.queued.clear();
        auto dialog = open();
        EXPECT_EQ(edit(*dialog, "deviceNameLineEdit")->text(), full.left(tDeviceData::MaxNameLength));
        c.change(*dialog);
        pressUpload(*dialog);
        ASSERT_EQ(writes().size(), 1);
        EXPECT_EQ(writes().at(0).rest, c.block);
        transport.answer(transport.queued.at(0));
        settle();
        // The answer to the block would be the moment for a record write, so this is where a cut
        // name would show up as a second write.
        EXPECT_EQ(writes().size(), 1);
        EXPECT_FALSE(dialog->isVisible());
    }

    // A name the user enters is written.
    transport.queued.clear();
    // The counterpart: the long stored name must not keep a real rename from being written.
    auto dialog = open();
    retype(edit(*dialog, "deviceNameLineEdit"), QStringLiteral("Short"));
    pressUpload(*dialog);
    ASSERT_EQ(writes().size(), 1);
    EXPECT_EQ(writtenRecord(writes().at(0).rest).name(), QStringLiteral("Short"));
}

// The name becomes part of the test's name; the text is what gets entered, and the message is the
// refusal expected for it.
struct RefusedName
{
    const char *name;
    QString text;
    QString message;
};

class RefusedNameTest : public DeviceInfoDialogTest, public ::testing::WithParamInterface<RefusedName>
{
};

TEST_P(RefusedNameTest, IsRefusedWithoutSendingAndTheDialogStaysOpen)
{
    auto dialog = open();
    // A valid change made alongside the bad name: the refusal has to hold back the whole upload,
    // including the block this flag would cause.
    flag(*dialog, 4)->click();
    // As an input method enters it: key clicks carry Latin-1 only.
    QLineEdit *field = edit(*dialog, "deviceNameLineEdit");
    // insert() replaces the selection, so with the whole text selected the field ends up holding
    // just the parameter, or nothing when that is empty.
    field->selectAll();
    field->insert(GetParam().text);
    pressUpload(*dialog);
    EXPECT_TRUE(transport.queued.isEmpty());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).title, QStringLiteral("Invalid Device Name"));
    EXPECT_EQ(boxes.shown.at(0).text, GetParam().message);
    EXPECT_TRUE(dialog->isVisible());
    // The user must be able to correct the name and upload again, which the second half of the
    // test does.
    EXPECT_TRUE(child<QDialogButtonBox>(*dialog, QStringLiteral("buttonBox"))->isEnabled());

    retype(edit(*dialog, "deviceNameLineEdit"), QStringLiteral("Fixed"));
    pressUpload(*dialog);
    // Flag and name are both due now, but the record waits for the block's answer, so one write is
    // queued.
    EXPECT_EQ(writes().size(), 1);
}

// The device stores a name as Latin-1: other characters would arrive as question marks.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(RefusedName {"empty", QString(), QStringLiteral("A device name needs 1 to 31 characters.")},
                      RefusedName {"outside_latin1", QStringLiteral("\u0421\u0446\u0435\u043d\u0430 1"),
                                   QStringLiteral("A device name can hold only Latin-1 characters.")}),
    [](const ::testing::TestParamInfo<RefusedName> &info) { return std::string(info.param.name); });

TEST_F(DeviceInfoDialogTest, ClosingWhileTheBlockIsWrittenDropsTheNameWriteAndTheReport)
{
    // Both outcomes matter, because each would set off something else in an open dialog: success
    // the record write, a time-out the failure message.
    for (bool blockSucceeds : {true, false}) {
        transport.queued.clear();
        auto dialog = open();
        retype(edit(*dialog, "deviceNameLineEdit"), QStringLiteral("Renamed"));
        typeBox(*dialog)->setValue(131);
        pressUpload(*dialog);
        ASSERT_EQ(writes().size(), 1);
        // Escape closes the dialog but does not destroy it. The unique_ptr keeps it alive, so the
        // answer below arrives while a closed dialog still exists.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        if (blockSucceeds)
            transport.answer(transport.queued.at(0));
        else
            transport.timeOut(transport.queued.at(0));
        settle();
        EXPECT_EQ(writes().size(), 1);
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

// Bit 0 chooses between "2 Channel Analog" and "DRC Analog"; bits 1, 2 and 3 append AES, Dante and
// SR Converter in that order. So 0x0E, with bit 0 clear and the other three set, reads "DRC Analog
// + AES + Dante + SR Converter", while 0x70 has only higher bits and reads as 0x00 does.
TEST(DeviceInfoInputConfiguration, FollowsTheFirstFourFeatureBits)
{
    const struct
    {
        quint32 features;
        const char *text;
    } cases[] = {
        {0x00, "DRC Analog"},
        {0x01, "2 Channel Analog"},
        {0x05, "2 Channel Analog + Dante"},
        {0x09, "2 Channel Analog + SR Converter"},
        {0x0E, "DRC Analog + AES + Dante + SR Converter"},
        {0x70, "DRC Analog"},
        {0xFFFFFFFF, "2 Channel Analog + AES + Dante + SR Converter"},
    };
    for (const auto &c : cases) {
        tDeviceData record;
        record.setFeatures(c.features);
        EXPECT_EQ(DeviceInfoDialog::inputConfigurationText(DeviceData(record)), QLatin1String(c.text)) << c.features;
    }
}

} // namespace
