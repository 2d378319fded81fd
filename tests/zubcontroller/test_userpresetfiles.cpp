/*
 * Drives the toolbar's user preset export and import against the fixture's device, with file
 * dialogs and message boxes answered by code instead of a user. A test brings window and device
 * into sync, queues a file path for the next dialog, calls the export or import, and then checks
 * the file read back, the boxes shown, the stored path of the last export and the device's preset
 * list. Import tests first export a file or build one, often edit it so that one thing no longer
 * fits the device, and expect either one more preset on the device or one error box and an
 * unchanged list. The queue of answers and the record of shown boxes are shared by the steps of a
 * test, so the path must be queued before the call that opens the dialog, and the record is
 * cleared where earlier boxes would shift the indices.
 */
#include "zubcontroller/controllerfixture.h"
#include "zubcontroller/layereduserpreset.h"

#include "comm/devicerequest.h"
#include "preset/presetxmlreader.h"
#include "support/environmentguard.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <utility>

namespace test_userpresetfiles {

namespace {

using namespace ControllerTest;

enum { Export = 4, Import = 5 };

// The base class holds the device and the user preset, and is destroyed after the members here.
// The toolbar and the sync manager, which work on both, are therefore gone with their parent
// widget before the objects they use.
class UserPresetFilesTest : public ControllerFixture
{
protected:
    // The settings live in the test's own home, so parallel tests do not share them.
    UserPresetFilesTest()
        : home("HOME", QFile::encodeName(dir.path()))
        , config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config"))))
    {
        // Tests that run in one process can still meet a value left by an earlier one. The cancel
        // test expects an empty stored path, which holds only if the key is removed up front.
        QSettings().remove(QLatin1String(PcToolbar::UserPresetPathKey));
    }

    // The asserts return from this method only, not from the test that calls it, so callers wrap
    // it in ASSERT_NO_FATAL_FAILURE. Without that, a test would go on with a toolbar whose window
    // never came into sync.
    void makeToolbar(bool developerMode)
    {
        recallBase();
        // The parent widget owns both objects. A test that calls this method more than once
        // deletes them itself in between, or the old pair would stay alive next to the new one.
        sync = new SyncManager(user.get(), device.get(), nullptr, &host);
        toolbar = new PcToolbar(user.get(), sync, &amplifierRepository(), developerMode, &host);
        toolbar->init(device.get());
        // Later checks read InSync as "nothing happened", and counts of sent requests start from
        // here. Both mean something only if the first synchronisation has finished.
        ASSERT_TRUE(waitUntil([this] { return sync->currentLinkState() == SyncManager::InSync; }));
    }

    // Returns null when the reader cannot build a preset from the file, which tests use both as a
    // failure and as the sign of a binary image. The caller owns the result.
    std::unique_ptr<DevicePreset> readBack(const QString &path) const
    {
        // The file is handed over unopened, and its lifetime ends with this method, so the preset
        // returned has to stand on its own.
        QFile file(path);
        return std::unique_ptr<DevicePreset>(PresetXmlReader::buildPreset(&file, &amplifierRepository()));
    }

    // Reads the setting afresh on each call, so it sees what the toolbar wrote last. A missing key
    // gives an empty string.
    QString storedPath() const { return QSettings().value(QLatin1String(PcToolbar::UserPresetPathKey)).toString(); }

    // The dialog opens and is answered inside the call, so the path has to be queued first. When
    // this returns, the export has succeeded, failed or been cancelled, and the file can be
    // checked at once.
    void exportTo(const QString &path)
    {
        answerer.files << path;
        toolbar->exportUserPreset();
    }

    // "Club" exported to a file, which the next file dialog picks for an import; the boxes shown so far are forgotten.
    void exportForImport()
    {
        const QString path = dir.filePath(QStringLiteral("club.pup"));
        // This export uses up the path queued by exportTo(); the same path is queued again below
        // for the import's dialog.
        exportTo(path);
        ASSERT_TRUE(QFile::exists(path));
        // With the export's own dialog forgotten, an import test finds the import dialog at index
        // 0 and an error box, if one came, at index 1.
        answerer.shown.clear();
        answerer.files << path;
    }

    // Must stay the first of these members: the two guards below take their paths from it while
    // they are constructed, and it outlasts them on destruction.
    QTemporaryDir dir;
    EnvironmentGuard home;
    EnvironmentGuard config;
    DialogAnswerer answerer;
    // Parent of the toolbar and the sync manager, which are deleted with it. The two pointers
    // below do not own anything.
    QWidget host;
    SyncManager *sync = nullptr;
    PcToolbar *toolbar = nullptr;
};

// The same preset is exported twice, before and after the device reports it as changed. No value
// is edited in between, so the different name in the second file comes from that report alone.
TEST_F(UserPresetFilesTest, ExportNamesThePresetAfterTheSelectedOneOrTheDeviceWhenDirty)
{
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    const QString clean = dir.filePath(QStringLiteral("clean.pup"));
    exportTo(clean);
    auto preset = readBack(clean);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->presetTypeId(), 6501);
    EXPECT_EQ(preset->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}).toString(), QStringLiteral("Club"));
    EXPECT_EQ(storedPath(), clean);

    device->notifyActivePresetSmudged();
    const QString dirty = dir.filePath(QStringLiteral("dirty.pup"));
    exportTo(dirty);
    preset = readBack(dirty);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}).toString(),
              QStringLiteral("Export from Stage Left"));
    // The next dialog starts at the last export.
    EXPECT_EQ(answerer.fileDialogStarts.last(), dir.path());
}

// The file holds the preset the window showed when the export was asked for, under the name proposed for it: another
// preset recalled on the amplifier (from its front panel, by another client) while the file dialog is open replaces the
// window's preset, which must not be written under the first one's name.
TEST_F(UserPresetFilesTest, ExportWritesThePresetShownWhenAskedForThoughAnotherIsRecalledMeanwhile)
{
    // Becomes the device's second factory preset, next to "Club" at index 0, so the dialog hook
    // can recall it as index 1.
    auto hall = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Hall"));
    ASSERT_TRUE(device->addPreset(hall.get(), false));
    QSettings().setValue(QLatin1String(PcToolbar::UserPresetPathKey), dir.filePath(QStringLiteral("earlier.pup")));
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    const TreeItemAddress baseName {TuvTags::Device, TuvTags::Base, TuvTags::Name};
    ASSERT_EQ(user->readValue(baseName).toString(), QStringLiteral("Club"));

    bool recalled = false;
    QElapsedTimer open;
    const QString path = dir.filePath(QStringLiteral("shown.pup"));
    // The hook is polled while the dialog is open: false keeps the dialog waiting and leads to
    // another call, true lets it be answered.
    answerer.beforeFileAnswer = [&](QFileDialog *dialog) {
        // The exchange returns the old value, so the recall happens in the first call only. The
        // timer starts with it, which makes the elapsed time below valid in that call and in the
        // following ones.
        if (!std::exchange(recalled, true)) {
            device->recallPresetByIdx(PresetInfoList::Index(1, false), false);
            open.start();
        }
        // The link state alone would not do: right after the recall it can still read InSync from
        // before. Only the new base name together with InSync shows that the window has taken over
        // the other preset.
        const bool replaced = user->readValue(baseName).toString() == QLatin1String("Hall")
            && sync->currentLinkState() == SyncManager::InSync;
        // Once the time is up, the hook goes on to the failing check and answers the dialog.
        // Returning false for ever would leave the test hanging in the open dialog.
        if (!replaced && open.elapsed() < Timeout)
            return false;
        EXPECT_TRUE(replaced) << "the recalled preset never reached the window";
        // The dialog has the keyboard by now: the name is typed, as a user would.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        return true;
    };
    exportTo(path);
    // Guards the test itself: if the hook had not run, the file would hold "Club" without another
    // preset ever having been recalled.
    ASSERT_TRUE(recalled);
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Export User Preset...")});
    const auto preset = readBack(path);
    ASSERT_NE(preset, nullptr);
    // Both names are compared because they can come apart. The first is the name proposed for the
    // export, the second belongs to the content; a file written from the window's new preset under
    // the old name would hold "Club" and then "Hall".
    EXPECT_EQ(preset->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}).toString(), QStringLiteral("Club"));
    EXPECT_EQ(preset->readValue(baseName).toString(), QStringLiteral("Club"));
}

// A value typed into a box of the window and not yet entered (a menu leaves the box as it is) is what the window shows
// when the export is asked for: the file holds it and, since it changes the amplifier's preset, is named after the
// device.
TEST_F(UserPresetFilesTest, ExportTakesAValueStillBeingTyped)
{
    recallBase();
    // The whole window is needed here rather than makeToolbar(), since the value sits in an edit
    // box of the main tab. The window brings its own sync manager and toolbar.
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.syncManager()->currentLinkState() == SyncManager::InSync; }));
    // The box can hold the keyboard focus only in an active window, and the test depends on the
    // box still having focus, with its text not entered, when the export starts.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const TreeItemAddress gain {TuvTags::Device, 0, TuvTags::Input, 0, TuvTags::Gain};
    auto *box = window.tabMain()->findChild<QDoubleSpinBox *>(QStringLiteral("gainBox1"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled());
    // If the gain were -2 from the start, finding -2 in the file would prove nothing.
    ASSERT_NE(window.preset()->readValue(gain).toDouble(), -2.0);
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    // With the old text selected, the typed characters replace it; otherwise they would be
    // inserted into the number already there.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("-2"));
    // Shows that typing alone has not changed the preset. The -2 found in the file later must
    // therefore have been taken from the box by the export.
    ASSERT_NE(window.preset()->readValue(gain).toDouble(), -2.0);

    const QString path = dir.filePath(QStringLiteral("typed.pup"));
    answerer.files << path;
    window.toolbar()->exportUserPreset();

    const auto preset = readBack(path);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->readValue(gain).toDouble(), -2.0);
    EXPECT_EQ(preset->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}).toString().toStdString(),
              "Export from Stage Left");
    // The value has to be entered in the window's preset as well, not just in the file, or window
    // and file would disagree after the export.
    EXPECT_EQ(window.preset()->readValue(gain).toDouble(), -2.0);
}

TEST_F(UserPresetFilesTest, ExportProposesThePresetsNameAndGivesABareNameTheExtension)
{
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    const QString folder = dir.filePath(QStringLiteral("presets"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set after the toolbar exists, so the proposal below can be right only if the setting is read
    // when the dialog opens. Only the folder of this path exists; old.pup itself is not created.
    QSettings().setValue(QLatin1String(PcToolbar::UserPresetPathKey), QDir(folder).filePath(QStringLiteral("old.pup")));

    exportTo(QDir(folder).filePath(QStringLiteral("club night")));

    // The proposal joins the folder of the last export with the preset's own name:
    // ".../presets/old.pup" and "Club" give ".../presets/Club.pup".
    EXPECT_EQ(answerer.fileDialogProposals.value(0), QDir(folder).filePath(QStringLiteral("Club.pup")));
    const QString written = QDir(folder).filePath(QStringLiteral("club night.pup"));
    ASSERT_NE(readBack(written), nullptr);
    // Listing the folder shows that "club night" became "club night.pup" and that nothing was
    // written under the proposed name "Club.pup" too.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pup")}, QDir::Files),
              QStringList {QStringLiteral("club night.pup")});
    // The setting holds the name actually written, extension included, and not the bare name that
    // was typed.
    EXPECT_EQ(storedPath(), written);
}

// The extension .bin counts only in developer mode. Without it, image0.bin is written all the same
// but holds a normal preset that reads back; with it, image1.bin holds an image that the preset
// reader does not accept.
TEST_F(UserPresetFilesTest, BinaryOnlyInDeveloperMode)
{
    for (bool developerMode : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(makeToolbar(developerMode));
        const QString path = dir.filePath(QStringLiteral("image%1.bin").arg(int(developerMode)));
        exportTo(path);
        EXPECT_EQ(readBack(path) != nullptr, !developerMode) << developerMode;
        // In developer mode the null preset above is the expected result, so the existence of the
        // file is checked separately to tell an image from an export that wrote nothing.
        EXPECT_TRUE(QFile::exists(path));
        // The toolbar was built on the sync manager and goes first. Deleting a child also takes it
        // off its parent, so the host does not delete it again.
        delete toolbar;
        delete sync;
    }
}

TEST_F(UserPresetFilesTest, ABinaryNamedInCapitalsIsABinaryToo)
{
    ASSERT_NO_FATAL_FAILURE(makeToolbar(true));
    // Besides the capital extension, the name has an umlaut, spaces and brackets, so it also
    // checks that such a path reaches the file system unchanged.
    const QString path = dir.filePath(QStringLiteral("Bühne 2 (neu) IMAGE.BIN"));
    exportTo(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.isEmpty());
    // A preset file is XML and begins with a tag, so a first character other than '<' tells the
    // image from it. Leading white space is cut off first, as it could hide the tag.
    EXPECT_FALSE(content.trimmed().startsWith('<')) << content.left(60).toStdString();
}

// Runs once for each way of writing, the preset file and the developer's image, because both must
// end in the same error box and leave the path of the last export alone.
TEST_F(UserPresetFilesTest, AFailedExportIsReportedAndLeavesTheSetting)
{
    QSettings().setValue(QLatin1String(PcToolbar::UserPresetPathKey), dir.filePath(QStringLiteral("earlier.pup")));
    QStringList shown;
    // Collects the texts as the boxes display them, in a list apart from the one the answerer
    // keeps. The comparison with the raw path below would fail if "<A>" were taken for a tag.
    recordShownTexts(answerer, shown);
    for (bool developerMode : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(makeToolbar(developerMode));
        // Both lists grow across the passes of the loop. Without clearing, the second pass would
        // find the boxes of the first one in front of its own.
        answerer.shown.clear();
        shown.clear();
        // Below a regular file nothing can be written, also as root. Its name, read as markup, would lose its tags.
        QFile blocker(dir.filePath(QStringLiteral("file <A>")));
        // Opening for writing creates the empty file. The path below then uses it as if it were a
        // folder, as in "file <A>/out.pup".
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The extension picks the writer: out.pup goes through the preset file, and out.bin in
        // developer mode through the image.
        const QString path
            = blocker.fileName() + (developerMode ? QStringLiteral("/out.bin") : QStringLiteral("/out.pup"));
        exportTo(path);
        EXPECT_EQ(answerer.titles(), QStringList({QStringLiteral("Export User Preset..."),
                                                  QStringLiteral("Error Exporting Preset")}))
            << developerMode;
        EXPECT_EQ(shown, QStringList {"The preset could not be exported to " + path + "."}) << developerMode;
        EXPECT_EQ(storedPath(), dir.filePath(QStringLiteral("earlier.pup")));
        delete toolbar;
        delete sync;
    }
}

// The debugging image is built from the preset: one the image cannot carry is reported like a failed write, and the
// export ends there instead of the exception leaving the menu action.
TEST_F(UserPresetFilesTest, ABinaryExportThatCannotBeBuiltIsReportedAndLeavesTheSetting)
{
    QSettings().setValue(QLatin1String(PcToolbar::UserPresetPathKey), dir.filePath(QStringLiteral("earlier.pup")));
    ASSERT_NO_FATAL_FAILURE(makeToolbar(true));
    // A gain beyond what the image's field holds, set past the preset's rules.
    user->itemForAddress(TreeItemAddress {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain})->setDataFromVariant(1e6);
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    EXPECT_NO_THROW(exportTo(path));
    EXPECT_EQ(answerer.titles(),
              QStringList({QStringLiteral("Export User Preset..."), QStringLiteral("Error Exporting Preset")}));
    // A failed build must not leave an empty or half-written image behind under the chosen name.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(storedPath(), dir.filePath(QStringLiteral("earlier.pup")));
}

TEST_F(UserPresetFilesTest, CancellingTheDialogsChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    // No path is queued, so the answerer cancels both dialogs.
    toolbar->exportUserPreset();
    toolbar->importUserPreset();
    // Exactly two dialogs and no message box: cancelling is not reported as an error.
    EXPECT_EQ(answerer.kinds(), QStringList({QStringLiteral("QFileDialog"), QStringLiteral("QFileDialog")}));
    EXPECT_TRUE(storedPath().isEmpty());
}

TEST_F(UserPresetFilesTest, ImportStartsInTheDocumentsFolderWhenTheLastExportsFolderHasGone)
{
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    // The last export went to a drive that has been taken away since.
    QSettings().setValue(QLatin1String(PcToolbar::UserPresetPathKey),
                         dir.filePath(QStringLiteral("Gone Drive/Presets/club.pup")));
    // With no path queued, this import is cancelled as well; only the folder its dialog started in
    // matters here.
    toolbar->importUserPreset();
    ASSERT_EQ(answerer.fileDialogStarts.size(), 1);
    EXPECT_EQ(answerer.fileDialogStarts.at(0).toStdString(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
}

// A factory preset whose name ends in a non-breaking space (the device's names are any Latin-1): a file exported on
// it keeps the base preset's name as the device lists it, and is imported onto that device.
TEST_F(UserPresetFilesTest, AFileOnABaseWhoseNameEndsInANonBreakingSpaceIsImported)
{
    // The last character is U+00A0, which is within Latin-1 but counts as white space in Qt.
    // QString::trimmed() would remove it and leave "Hall", a different name.
    const QString hall = QStringLiteral("Hall\u00a0");
    // Past the rules of the names this application gives: the device's factory presets come named as they are.
    auto base = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Hall"));
    base->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}, hall);
    ASSERT_TRUE(device->addPreset(base.get(), false));
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    const PresetInfoList::Index hallIndex(1, false);
    // Makes sure that the device lists the name with its last character. If it were lost here
    // already, the import would match for the wrong reason.
    ASSERT_EQ(device->presetInfoList().nameByPresetIdx(hallIndex), hall);
    // The sync manager selects by position in the list, not by preset index, hence the conversion.
    sync->selectPreset(device->presetInfoList().position(hallIndex));
    // Both conditions are needed, since the link can still read InSync for the old preset just
    // after the selection.
    ASSERT_TRUE(waitUntil([&] {
        return device->activeBasePresetIndex() == hallIndex && sync->currentLinkState() == SyncManager::InSync;
    }));
    ASSERT_NO_FATAL_FAILURE(exportForImport());
    // An import is refused when the base preset's name differs from the one on the device, as the
    // case "BaseUnderAnotherName" shows, so a reader or writer that trimmed this name would make
    // the file useless.
    ASSERT_EQ(readBack(dir.filePath(QStringLiteral("club.pup")))->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name}).toString(),
              hall);
    const int presets = device->presetInfoList().size();
    toolbar->importUserPreset();
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Import User Preset...")});
    // The transfer to the device runs on after importUserPreset() has returned, so the longer list
    // is waited for and not checked at once.
    EXPECT_TRUE(waitUntil([&] { return device->presetInfoList().size() == presets + 1; }));
}

// The amplifier is unplugged while the file to import is chosen, and another may take its serial line: the preset
// must not be stored there, and the user is told why.
TEST_F(UserPresetFilesTest, AnImportAfterTheDeviceWentStoresNothing)
{
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    ASSERT_NO_FATAL_FAILURE(exportForImport());
    const int presets = device->presetInfoList().size();
    // Cuts the connection while the dialog is open, after the import was started but before it
    // knows the file. A check made only before opening the dialog would miss this.
    answerer.beforeFileAnswer = [this](QFileDialog *) {
        device->setOnline(false);
        return true;
    };
    toolbar->importUserPreset();
    // Runs the deletions that were put off to the event loop, so that whatever they set off has
    // happened before the boxes are counted.
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(answerer.titles(),
              QStringList({QStringLiteral("Import User Preset..."), QStringLiteral("Error Importing Preset")}));
    EXPECT_EQ(answerer.shown.at(1).text,
              QStringLiteral("The preset \"Club\" was not imported: \"Stage Left\" is no longer connected."));
    // Lets a running preset transfer end first. Compared too early, the list would look unchanged
    // even if the preset were still on its way.
    ASSERT_TRUE(waitUntil([this] { return sync->linkState(SyncManager::Preset) != SyncManager::Syncing; }));
    EXPECT_EQ(device->presetInfoList().size(), presets);
}

// Another client recalls a preset while the file to import is chosen, and the window's synchronisation that follows
// fails: the window no longer knows what the amplifier runs, and the preset chosen is not stored behind the overlay.
TEST_F(UserPresetFilesTest, AnImportAfterTheWindowLeftSyncStoresNothing)
{
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    ASSERT_NO_FATAL_FAILURE(exportForImport());
    const int presets = device->presetInfoList().size();
    answerer.beforeFileAnswer = [this](QFileDialog *) {
        // Makes the device refuse preset transfers, so the resynchronisation started in the next
        // line fails and the link ends as OutOfSync.
        device->rejected << BasicHeader::MsgPresetTransfer;
        sync->resyncPreset();
        return true;
    };
    toolbar->importUserPreset();
    ASSERT_TRUE(waitUntil([this] { return sync->linkState(SyncManager::Preset) == SyncManager::OutOfSync; }));
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(answerer.titles(),
              QStringList({QStringLiteral("Import User Preset..."), QStringLiteral("Error Importing Preset")}));
    EXPECT_EQ(answerer.shown.at(1).text,
              QStringLiteral("The preset \"Club\" was not imported: the window is not in sync with \"Stage Left\"."));
    EXPECT_EQ(device->presetInfoList().size(), presets);
    // The unchanged list shows only what the device has listed. Its state is asked too, so an
    // image that was uploaded without being listed would be noticed.
    EXPECT_FALSE(device->state().hasImage(PresetInfoList::Index(0, true)));
}

// A file that starts as a preset file and breaks off.
QString writeUnreadable(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<preset><device");
    // The file is closed and its buffer written when the QFile goes out of scope on return, so the
    // import finds the complete bytes.
    return path;
}

// A preset of an amplifier's own type, which is no user preset, under the name.
QString writeAmplifierPreset(const QString &path, const QString &name)
{
    // Type 6500, where the exported user presets have type 6501. The file itself is well formed,
    // so only the type can be the reason for the refusal.
    std::unique_ptr<DevicePreset> amp(amplifierRepository().createEmptyPreset(6500));
    amp->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}, name);
    amp->saveFile(path);
    return path;
}

// One file that must be refused, with the message expected for it.
struct RefusedImport
{
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
    // digits and underscores.
    const char *name;
    // Writes the file into the folder and returns its path. The preset passed in is a copy the
    // case may alter freely; cases that need something else ignore it.
    std::function<QString(const QString &folder, DevicePreset *exported)> makeFile;
    // The place marker %F stands for the path of the file, which is known only when the test runs,
    // as its folder is temporary.
    QString text;
};

class RefusedImports : public UserPresetFilesTest, public testing::WithParamInterface<RefusedImport>
{
};

TEST_P(RefusedImports, AreReportedAndSendNothing)
{
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    // Altering the window's own preset would change what the device is sent; the clone keeps the
    // cases away from it.
    std::unique_ptr<DevicePreset> exported(user->clone());
    // A name different from the window's "Club" shows that the message quotes the file and not the
    // current preset.
    exported->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}, QStringLiteral("Imported"));
    const QString path = GetParam().makeFile(dir.path(), exported.get());
    const int listedBefore = device->presetInfoList().size();
    // Connected once the window is in sync, so the list holds only requests caused by the import.
    // It must stay empty: a refusal has to come before the first request, not after a part was
    // sent.
    QList<DeviceRequest *> sent;
    QObject::connect(device.get(), &Device::requestSent, [&](DeviceRequest *r) { sent.append(r); });
    answerer.files << path;
    // Names and paths in the text are the file's: shown as they are, also when they read as markup.
    QStringList shown;
    recordShownTexts(answerer, shown);
    toolbar->importUserPreset();
    // The file dialog and one error box. A second message for the same file would show here.
    ASSERT_EQ(answerer.shown.size(), 2);
    EXPECT_EQ(answerer.shown.at(1).title, QStringLiteral("Error Importing Preset"));
    // The parameter is const and replace() works in place, so a copy is changed.
    const QString text = QString(GetParam().text).replace(QLatin1String("%F"), path);
    EXPECT_EQ(answerer.shown.at(1).text, text);
    // The displayed text must equal the plain message, so "<b>Amp</b> & <A>" has to appear letter
    // by letter and not as a bold "Amp".
    EXPECT_EQ(shown, QStringList {text});
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(device->presetInfoList().size(), listedBefore);
    EXPECT_EQ(sync->currentLinkState(), SyncManager::InSync);
}

// Each case spoils one thing and keeps the rest valid, so the message can be traced to that one
// cause.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedImports,
    testing::Values(
        RefusedImport {"Unreadable",
                       [](const QString &folder, DevicePreset *) {
                           return writeUnreadable(folder + QStringLiteral("/broken.pup"));
                       },
                       QStringLiteral("The preset file %F could not be read.")},
        RefusedImport {"AnotherType",
                       [](const QString &folder, DevicePreset *) {
                           return writeAmplifierPreset(folder + QStringLiteral("/amp.pup"), QStringLiteral("Amp"));
                       },
                       QStringLiteral("The preset \"Amp\" is not of a supported type.")},
        RefusedImport {"BaseUnderAnotherName",
                       [](const QString &folder, DevicePreset *exported) {
                           // The base preset's number still fits the device here and only its name
                           // differs. A check of the number alone would store the preset on the
                           // wrong base.
                           const QString path = folder + QStringLiteral("/other.pup");
                           exported->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name},
                                                QStringLiteral("Theatre"));
                           exported->saveFile(path);
                           return path;
                       },
                       QStringLiteral("The preset \"Imported\" refers to a base preset that is not found on the "
                                      "device \"Stage Left\".")},
        RefusedImport {"BaseNumberMissing",
                       [](const QString &folder, DevicePreset *exported) {
                           // The reverse of the case before: the name "Club" is right, but the
                           // device has no base preset of number 7.
                           const QString path = folder + QStringLiteral("/missing.pup");
                           exported->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::PresetIdx},
                                                7);
                           exported->saveFile(path);
                           return path;
                       },
                       QStringLiteral("The preset \"Imported\" refers to a base preset that is not found on the "
                                      "device \"Stage Left\".")},
        RefusedImport {"UnreadableUnderANameThatReadsAsMarkup",
                       [](const QString &folder, DevicePreset *) {
                           return writeUnreadable(folder + QStringLiteral("/broken <A>.pup"));
                       },
                       QStringLiteral("The preset file %F could not be read.")},
        RefusedImport {"AnotherTypeNamedAsMarkup",
                       [](const QString &folder, DevicePreset *) {
                           return writeAmplifierPreset(folder + QStringLiteral("/markup.pup"),
                                                       QStringLiteral("<b>Amp</b> & <A>"));
                       },
                       QStringLiteral("The preset \"<b>Amp</b> & <A>\" is not of a supported type.")},
        // A value that does not read would reach the amplifier as whatever the item held before.
        RefusedImport {"ValueThatDoesNotRead",
                       [](const QString &folder, DevicePreset *exported) {
                           // The bad value is put in as text after saving, because the preset
                           // itself holds the gain as a number and could not write "3,5".
                           const QString path = folder + QStringLiteral("/typo.pup");
                           exported->saveFile(path);
                           QFile file(path);
                           file.open(QIODevice::ReadOnly);
                           QString text = QString::fromUtf8(file.readAll());
                           file.close();
                           // Replaces the content of the gain elements, up to the next tag, with a
                           // number that has a decimal comma. The file stays well-formed XML, so
                           // this is a different refusal from the one for a file that breaks off.
                           text.replace(QRegularExpression(QStringLiteral("<gain>[^<]*</gain>")),
                                        QStringLiteral("<gain>3,5</gain>"));
                           // Truncating matters when the new text is shorter than the old one: the
                           // rest of the old file would stay behind the closing tag.
                           file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                           file.write(text.toUtf8());
                           return path;
                       },
                       QStringLiteral("The preset file %F holds values that cannot be read.")},
        // A legal name (any letter) that the amplifier, storing Latin-1, cannot hold.
        RefusedImport {"NameOutsideLatin1",
                       [](const QString &folder, DevicePreset *exported) {
                           // U+03A9 lies above U+00FF, the last character of Latin-1. The file can
                           // carry it, so the name is lost only on the device, and the refusal
                           // must come before anything is sent there.
                           const QString path = folder + QStringLiteral("/omega.pup");
                           exported->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Name},
                                                QStringLiteral("Saal \u03a9"));
                           exported->saveFile(path);
                           return path;
                       },
                       QStringLiteral("The preset \"Saal \u03a9\" cannot be written to the device \"Stage Left\": "
                                      "The value Saal \u03a9 of device/name has characters outside Latin-1, which the "
                                      "device cannot store.")}),
    [](const testing::TestParamInfo<RefusedImport> &info) { return std::string(info.param.name); });

// A file exported on "Stage" (its two inputs alike, the first with two EQs the user sets and the second with one, all
// off; its output 0 with a high pass of up to order 4 the user sets), edited by hand.
struct StageFileCase
{
    const char *name;
    // Changes the tree of the preset read back from the exported file, which is then saved over
    // that file.
    std::function<void(TreeItem *device)> edit;
    // Empty when the file is stored.
    QString refusal;
};

class StageFileImports : public UserPresetFilesTest, public testing::WithParamInterface<StageFileCase>
{
};

TEST_P(StageFileImports, AreStoredOrRefusedBeforeAnythingIsSent)
{
    const TreeItemAddress output0 {TuvTags::Device, TuvTags::Output, 0};
    auto stage = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Stage"));
    // The unequal number of bands is intended: the second band of the first input has no partner
    // on the second input, which one of the linked cases relies on.
    FactoryPresetBuilder::setEqs(stage.get(), TreeItemAddress {TuvTags::Device, TuvTags::Input, 0}, {true, true});
    FactoryPresetBuilder::setEqs(stage.get(), TreeItemAddress {TuvTags::Device, TuvTags::Input, 1}, {true});
    FactoryPresetBuilder::setFilters(stage.get(), output0, {{true, 4}});
    setFilter(stage.get(), output0, 0, QStringLiteral("High Pass"), QStringLiteral("Butterworth"), 80, 2);
    ASSERT_TRUE(device->addPreset(stage.get(), false));
    ASSERT_NO_FATAL_FAILURE(makeToolbar(false));
    const PresetInfoList::Index stageIndex(1, false);
    sync->selectPreset(device->presetInfoList().position(stageIndex));
    ASSERT_TRUE(waitUntil([&] {
        return device->activeBasePresetIndex() == stageIndex && sync->currentLinkState() == SyncManager::InSync;
    }));
    // Exported while "Stage" is the active base, so the file refers to it and fits the device
    // until it is edited.
    ASSERT_NO_FATAL_FAILURE(exportForImport());
    const QString path = dir.filePath(QStringLiteral("club.pup"));
    std::unique_ptr<DevicePreset> file = readBack(path);
    ASSERT_TRUE(file);
    // Two inputs make one pair, and the cases switch on link 0. Without this link in the file,
    // they would have nothing to switch.
    ASSERT_EQ(file->nChildren(TreeItemAddress {TuvTags::Device}, TuvTags::StereoLink), 1);
    // As a hand edit: on the tree, no rule running.
    GetParam().edit(file->deviceItem());
    // Saved under the path already queued for the import dialog, so the import picks up the edited
    // file.
    file->saveFile(path);

    const int presets = device->presetInfoList().size();
    QList<DeviceRequest *> sent;
    QObject::connect(device.get(), &Device::requestSent, [&](DeviceRequest *r) { sent.append(r); });
    toolbar->importUserPreset();
    // An empty refusal means that the preset must arrive: the list grows by one and no box follows
    // the file dialog.
    if (GetParam().refusal.isEmpty()) {
        EXPECT_TRUE(waitUntil([&] { return device->presetInfoList().size() == presets + 1; }));
        EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Import User Preset...")});
        return;
    }
    ASSERT_EQ(answerer.titles(),
              QStringList({QStringLiteral("Import User Preset..."), QStringLiteral("Error Importing Preset")}));
    EXPECT_EQ(answerer.shown.at(1).text, GetParam().refusal);
    // Links and filter orders have to be checked over the whole preset first; a refusal halfway
    // through would leave the device with a part of it.
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(device->presetInfoList().size(), presets);
    EXPECT_EQ(sync->currentLinkState(), SyncManager::InSync);
}

// Finds the first item of the tag below a channel, so for an equaliser it gives band 0 only.
// Channel and item must exist, as the result is used without a check.
TreeItem *stageFileChild(TreeItem *device, const QString &channel, int index, const QString &tag)
{
    return device->child(channel, index)->child(tag, 0);
}

// Sets the flag alone. Nothing copies the values of one input to the other, so a case that makes
// them differ keeps them different.
void linkStageFileInputs(TreeItem *device)
{
    device->child(TuvTags::StereoLink, 0)->setDataFromVariant(true);
}

// Sets characteristic, order and state of the first filter of output 0 directly on the tree. That
// lets a case reach combinations such as order 12, although the factory preset allows the user no
// more than order 4.
void setStageFileFilter(TreeItem *device, const QString &characteristic, int order, bool active)
{
    TreeItem *filter = stageFileChild(device, TuvTags::Output, 0, TuvTags::Filter);
    filter->setChildDataFromVariant(TuvTags::Characteristic, characteristic);
    filter->setChildDataFromVariant(TuvTags::Order, order);
    filter->setChildDataFromVariant(TuvTags::Active, active);
}

// The first cases concern linked inputs, the last ones filter orders. A Linkwitz-Riley filter is
// made of two equal Butterworth halves, so its order is even: 4 splits into 2 and 2, while 3 and 1
// do not split. The refused order 1 is switched off in the file, so the check must not skip
// inactive filters.
INSTANTIATE_TEST_SUITE_P(
    Files, StageFileImports,
    testing::Values(
        StageFileCase {"LinkedInputsAlike", linkStageFileInputs, QString()},
        StageFileCase {"UnlinkedInputsThatDiffer",
                       [](TreeItem *device) {
                           // The same difference is refused in a case below once the link is on,
                           // so it is the link that makes it a fault and not the values.
                           stageFileChild(device, TuvTags::Input, 1, TuvTags::Gain)->setDataFromVariant(-6.0);
                       },
                       QString()},
        // Values that the amplifier stores as the same integer are alike.
        StageFileCase {"LinkedGainsOfOneDeviceValue",
                       [](TreeItem *device) {
                           // The gains -6.0 and -6.04 differ as decimal numbers, so a check that
                           // compared them directly would refuse this file. They have to be
                           // compared as the device stores them.
                           linkStageFileInputs(device);
                           stageFileChild(device, TuvTags::Input, 0, TuvTags::Gain)->setDataFromVariant(-6.0);
                           stageFileChild(device, TuvTags::Input, 1, TuvTags::Gain)->setDataFromVariant(-6.04);
                       },
                       QString()},
        StageFileCase {"LinkedInputGainsThatDiffer",
                       [](TreeItem *device) {
                           // Only the second input is changed; the first keeps the gain it was
                           // exported with. Indices 0 and 1 in the tree appear as "inputs 1 and 2"
                           // in the message.
                           linkStageFileInputs(device);
                           stageFileChild(device, TuvTags::Input, 1, TuvTags::Gain)->setDataFromVariant(-6.0);
                       },
                       QStringLiteral("The preset \"Stage\" links inputs whose values differ and was not imported: "
                                      "inputs 1 and 2.")},
        StageFileCase {"LinkedInputEqsThatDiffer",
                       [](TreeItem *device) {
                           // Changes band 0, which both inputs have, on the first input only. The
                           // comparison must therefore go into the equaliser bands and not stop at
                           // the gains.
                           linkStageFileInputs(device);
                           stageFileChild(device, TuvTags::Input, 0, TuvTags::Eq)
                               ->setChildDataFromVariant(TuvTags::Frequency, 250.0);
                       },
                       QStringLiteral("The preset \"Stage\" links inputs whose values differ and was not imported: "
                                      "inputs 1 and 2.")},
        // The band only the first input has shows disabled while the inputs are linked: on, it could not be
        // switched off.
        StageFileCase {"LinkedInputWithAnActiveEqOfItsOwn",
                       [](TreeItem *device) {
                           // Band 1 is fetched directly, since the helper reaches band 0 only. A
                           // comparison limited to bands that both inputs have would overlook it;
                           // while it is off, as in "LinkedInputsAlike", the extra band is
                           // accepted.
                           linkStageFileInputs(device);
                           device->child(TuvTags::Input, 0)->child(TuvTags::Eq, 1)->setChildDataFromVariant(
                               TuvTags::Active, true);
                       },
                       QStringLiteral("The preset \"Stage\" links inputs whose values differ and was not imported: "
                                      "inputs 1 and 2.")},
        StageFileCase {"LinkwitzRileyOfAnEvenOrder",
                       [](TreeItem *device) { setStageFileFilter(device, QStringLiteral("Linkwitz-Riley"), 4, true); },
                       QString()},
        StageFileCase {"LinkwitzRileyOfAnOddOrder",
                       [](TreeItem *device) { setStageFileFilter(device, QStringLiteral("Linkwitz-Riley"), 3, true); },
                       QStringLiteral("The preset \"Stage\" holds filters of an order their characteristic does not "
                                      "have and was not imported: device/output/filter = Linkwitz-Riley of order 3.")},
        // Switched on in the window, it could not be sent either.
        StageFileCase {"InactiveLinkwitzRileyOfAnOddOrder",
                       [](TreeItem *device) { setStageFileFilter(device, QStringLiteral("Linkwitz-Riley"), 1, false); },
                       QStringLiteral("The preset \"Stage\" holds filters of an order their characteristic does not "
                                      "have and was not imported: device/output/filter = Linkwitz-Riley of order 1.")},
        StageFileCase {"BesselAboveOrderTen",
                       [](TreeItem *device) { setStageFileFilter(device, QStringLiteral("Bessel"), 12, true); },
                       QStringLiteral("The preset \"Stage\" holds filters of an order their characteristic does not "
                                      "have and was not imported: device/output/filter = Bessel of order 12.")}),
    [](const testing::TestParamInfo<StageFileCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace test_userpresetfiles
