/*
 * Checks the way from an encrypted definition file to the library's tables, first for single files
 * through parseWoxFile() and then for a whole folder through checkedRescan(). Reading opens the
 * archive, decrypts and parses its document, registers a summary, checks the format version, fills
 * the tables section by section with the systems last, and marks the summary loaded at the end. An
 * error stops that file but leaves what was already stored. The tests pin this order by putting
 * several faults in one document and asking which one is reported. A scan logs such errors and
 * goes on with the next file.
 */
#include "speakerdefinitionfixture.h"

#include "preset/aescrypt.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>

namespace {

using WoxFileTest = SpeakerDefinitionFixture;

// One fault of a definition document, in the order in which reading a file meets it.
struct DocumentFault
{
    // Used as the test's name, so it must be unique and made of letters and digits.
    const char *name;
    // Runs on a document that already carries the later faults, so it must work on whatever they
    // left and put its own fault in place of theirs where both touch the same member.
    std::function<void(QJsonObject &)> apply;
    const char *key;
    const char *reason;
};

void set(QJsonObject &document, const char *key, const QJsonValue &value)
{
    document.insert(QLatin1String(key), value);
}

// The position of a row is what the tests assert: a row placed too early fails, because the reader
// then meets one of the rows after it first. The list covers the summary's members first, then the
// format version, the presence of the section arrays, and the contents of the sections. The table
// is built on the first call and shared by the generator, the naming function and the tests.
const std::vector<DocumentFault> &documentFaults()
{
    static const std::vector<DocumentFault> faults {
        {"NoComponents", [](QJsonObject &d) { d.remove("speaker_components"); }, "speaker_components",
         "Expected an array (1)."},
        {"NoSystems", [](QJsonObject &d) { d.remove("speaker_systems"); }, "speaker_systems", "Expected an array (1)."},
        {"WoxIdNoString", [](QJsonObject &d) { set(d, "wox_id", 5); }, "wox_id", "Expected a string."},
        {"VersionNoNumber", [](QJsonObject &d) { set(d, "version", "1"); }, "version", "Expected an integer."},
        {"VendorIdTooLarge", [](QJsonObject &d) { set(d, "vendor_id", 256); }, "vendor_id", "Illegal Vendor ID"},
        {"ComponentNoObject", [](QJsonObject &d) { set(d, "speaker_components", QJsonArray {5}); }, "component_id",
         "Expected a string."},
        {"SystemNoObject", [](QJsonObject &d) { set(d, "speaker_systems", QJsonArray {"x"}); }, "speaker_system_id",
         "Expected a string."},
        {"FormatVersionOne", [](QJsonObject &d) { set(d, "format_version", 1); }, "wox",
         "Format version 1 is not understood"},
        {"NoFilters", [](QJsonObject &d) { d.remove("filters"); }, "filters", "Expected an array (1)."},
        {"NoFrames", [](QJsonObject &d) { d.remove("frames"); }, "frames", "Expected an array (1)."},
        {"NoMeasurements", [](QJsonObject &d) { d.remove("measurements"); }, "measurements", "Expected an array (1)."},
        {"MeasurementNoObject", [](QJsonObject &d) { set(d, "measurements", QJsonArray {1}); }, "measurement",
         "is not a JSON object"},
        {"FilterNoObject", [](QJsonObject &d) { set(d, "filters", QJsonArray {1}); }, "filter", "is not a JSON object"},
        {"ComponentWithoutName",
         [](QJsonObject &d) {
             set(d, "speaker_components", QJsonArray {QJsonObject {{"component_id", "X"}, {"type", "bogus"}}});
         },
         "name", "Expected a string."},
        {"FrameNoObject", [](QJsonObject &d) { set(d, "frames", QJsonArray {1}); }, "frames", "is not a JSON object"},
        {"SystemOfBadCategory",
         [](QJsonObject &d) {
             set(d, "speaker_systems",
                 QJsonArray {QJsonObject {
                     {"speaker_system_id", "Y"}, {"name", "Y"}, {"manufacturer", "M"}, {"system_category", "0"}}});
         },
         "system_category", "Expected an integer."},
    };
    return faults;
}

// The document with the fault at index and every fault after it: reading must name the one met first.
QJsonObject faultyFrom(std::size_t index)
{
    QJsonObject document = SpeakerDefinitionFixture::definition(QStringLiteral("W"));
    // The test compares i before lowering it, so the body runs from the last index down to index
    // itself: with 16 faults and index 14 it applies 15, then 14. Going backwards matters where
    // rows share a member. FilterNoObject sets "filters" and NoFilters removes it; in forward
    // order the removed array would come back and the earlier fault would be lost.
    for (std::size_t i = documentFaults().size(); i-- > index;)
        documentFaults()[i].apply(document);
    return document;
}

// The parameter is an index and not a fault, because the test needs the fault and all those after
// it.
class DocumentFaultTest : public WoxFileTest, public ::testing::WithParamInterface<std::size_t>
{
};

TEST_P(DocumentFaultTest, FirstFaultInLoadOrderNamesTheError)
{
    // The document is broken from this fault on and intact before it, so the reader has to get
    // past all earlier checks and stop exactly here.
    const DocumentFault &fault = documentFaults().at(GetParam());
    const QString path = writeDefinition(faultyFrom(GetParam()), pathOf(QStringLiteral("w.wox")));
    EXPECT_EQ(configurationError([&] { library->parseWoxFile(path); }),
              message(QString::fromLatin1(fault.key), QString::fromLatin1(fault.reason)));
}

// The end of the range is exclusive, so the indices run from 0 to one below the number of faults.
// A new row gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(LoadOrder, DocumentFaultTest, ::testing::Range<std::size_t>(0, documentFaults().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             return std::string(documentFaults().at(info.param).name);
                         });

TEST_F(WoxFileTest, ArchiveAndDocumentFaultsComeBeforeAnyMemberFault)
{
    // Each archive below starts from a document with all the faults, so an error about the archive
    // or the parsing proves that this stage comes before any look at the members.
    const QJsonObject everyFault = faultyFrom(0);
    const QByteArray plain = QJsonDocument(everyFault).toJson();
    // The expected text comes from the same parser with the same bytes, so the test does not
    // depend on how the Qt in use words its errors.
    const auto parserText = [](const QByteArray &bytes) {
        QJsonParseError error;
        QJsonDocument::fromJson(bytes, &error);
        return error.errorString();
    };
    const QString failedToOpen = QStringLiteral("Failed to open WOX file speaker_lib.");
    // Failures up to fetching the entry are reported under the archive's path, failures of its
    // content under "file". A wrong key and an entry that is not encrypted both expect the
    // parser's text for empty input: a failed decryption reaches the parser as no bytes. Cutting
    // the document after 40 bytes and wrapping it in an array use the right key, so they get past
    // decryption and fail in parsing and in the check for an object.
    const struct
    {
        const char *name;
        // Null in the row without an archive; the loop branches on noArchive before it would call
        // this.
        std::function<void(W &)> change;
        bool noArchive;
        const char *key; // empty for the archive's path
        QString reason;
    } cases[] = {
        {"NoArchive", nullptr, true, "", failedToOpen},
        {"NoDocumentEntry", [](W &w) { w.removeEntry("speaker_library"); }, false, "", failedToOpen},
        {"DocumentEntryInOtherCase",
         [&](W &w) {
             // The right entry has to go first, otherwise the reader would find it and the
             // differently written name would prove nothing.
             w.removeEntry("speaker_library");
             w.addEntry("Speaker_Library", AesCrypt::encrypt(plain, AesCrypt::commonFileKey()));
         },
         false, "", failedToOpen},
        {"DocumentBeyondTheCap",
         [&](W &w) {
             // The content is as small as in the other rows; only the declared size is one byte
             // above the limit. The refusal thus rests on the declaration.
             w.addEntryDeclaringSize("speaker_library", AesCrypt::encrypt(plain, AesCrypt::commonFileKey()),
                                     quint32(SpeakerLibrary::MaxDocumentSize + 1));
         },
         false, "", failedToOpen},
        {"OtherKey", [&](W &w) { w.addEntry("speaker_library", AesCrypt::encrypt(plain, "another key 1234")); }, false,
         "file", QStringLiteral("Failed parsing JSON:\n%1").arg(parserText(QByteArray()))},
        {"NotEncrypted", [&](W &w) { w.addEntry("speaker_library", plain); }, false, "file",
         QStringLiteral("Failed parsing JSON:\n%1").arg(parserText(QByteArray()))},
        {"NoJson",
         [&](W &w) { w.addEntry("speaker_library", AesCrypt::encrypt(plain.left(40), AesCrypt::commonFileKey())); },
         false, "file", QStringLiteral("Failed parsing JSON:\n%1").arg(parserText(plain.left(40)))},
        {"TopIsAnArray",
         [&](W &w) { w.addEntry("speaker_library", AesCrypt::encrypt("[" + plain + "]", AesCrypt::commonFileKey())); },
         false, "file", QStringLiteral("File is not a JSON object.")},
    };
    for (const auto &c : cases) {
        // Each case gets a file of its own, named after it, so no case reads what an earlier one
        // wrote.
        const QString path = pathOf(QStringLiteral("%1.wox").arg(QLatin1String(c.name)));
        if (c.noArchive) {
            // The bytes are a JSON document, but not an archive, and the file's ending does not
            // help it.
            ASSERT_TRUE(writeFile(path, plain));
        } else {
            W writer = archive(everyFault);
            c.change(writer);
            ASSERT_TRUE(writer.write(path));
        }
        const QString key = *c.key ? QString::fromLatin1(c.key) : path;
        EXPECT_EQ(configurationError([&] { library->parseWoxFile(path); }), message(key, c.reason)) << c.name;
    }
    // A file that does not exist gives the same error as one that is no archive.
    const QString missing = pathOf(QStringLiteral("missing.wox"));
    EXPECT_EQ(configurationError([&] { library->parseWoxFile(missing); }), message(missing, failedToOpen));
    // All these failures come before the summary is registered, so no wox id may be left behind.
    EXPECT_TRUE(library->woxIds().isEmpty());
}

TEST_F(WoxFileTest, GoodFileFillsEveryTableAndIsMarkedLoaded)
{
    QJsonObject document = definition(QStringLiteral("W"), 3, 4);
    // Members the reader does not know are ignored, and a negative format version counts as
    // understood; neither may keep the file from being loaded.
    document.insert("unknown_member", QJsonArray {1, 2});
    document.insert("format_version", -2);
    const QString path = writeDefinition(document, pathOf(QStringLiteral("w.wox")));
    const SpeakerLibrary::WoxIdentity identity = library->parseWoxFile(path);
    EXPECT_EQ(identity.woxId, QStringLiteral("W"));
    EXPECT_EQ(identity.vendorId, QelTypes::VendorId(4));
    EXPECT_EQ(library->woxIds(), QStringList {"W"});
    EXPECT_EQ(library->fnamForWoxId(QStringLiteral("W")), path);
    // Wox ids are compared with regard to case.
    EXPECT_TRUE(library->fnamForWoxId(QStringLiteral("w")).isEmpty());
    const WoxDescription summary = library->woxDescription(QStringLiteral("W"));
    EXPECT_TRUE(summary.loaded);
    EXPECT_EQ(summary.version, 3);
    EXPECT_EQ(summary.library, library.get());
    EXPECT_EQ(summary.componentIds, QStringList {"W.C"});
    EXPECT_EQ(summary.displayName(), QStringLiteral("W"));
    EXPECT_EQ(library->componentIds(), QStringList {"W.C"});
    EXPECT_EQ(library->frameIds(), QStringList {"W.F"});
    EXPECT_EQ(library->systemIds(), QStringList {"W.S"});
    // Filters are looked up by the path of their file together with their name, so files may use
    // the same filter name.
    EXPECT_NE(library->filter(path, QStringLiteral("gain")), nullptr);
    EXPECT_EQ(library->systemDescription(QStringLiteral("W.S")).allowedComponentIds(), QStringList {"W.C"});
    // The measurement arrives as a future. It has to finish first; only then does isCanceled()
    // tell whether it was produced.
    const auto measurement = library->measurement(QStringLiteral("W.m"), false);
    ASSERT_TRUE(waitFor(measurement));
    EXPECT_FALSE(measurement.isCanceled());
}

// Only an integer above zero is refused. A missing member, 0, -5, the text "1" and 0.5 all pass,
// since a value that is no integer reads as 0. The check comes after the summary is registered and
// before the sections, so a refused file is known by id and path but has no components and is not
// loaded.
TEST_F(WoxFileTest, FormatVersionAboveZeroIsRefusedAfterTheSummaryIsRegistered)
{
    const struct
    {
        QJsonValue value;
        bool understood;
    } cases[]
        = {{QJsonValue::Undefined, true}, {0, true}, {-5, true}, {"1", true}, {0.5, true}, {1, false}, {7, false}};
    int n = 0;
    for (const auto &c : cases) {
        // All the cases share one library, so each takes its own wox id (V0, V1 and so on) and
        // cannot be mistaken for an earlier one.
        const QString woxId = QStringLiteral("V%1").arg(n++);
        QJsonObject document = definition(woxId);
        if (c.value.isUndefined())
            document.remove("format_version");
        else
            document.insert("format_version", c.value);
        const QString path = writeDefinition(document, pathOf(woxId));
        const std::string error = configurationError([&] { library->parseWoxFile(path); });
        const WoxDescription summary = library->woxDescription(woxId);
        EXPECT_EQ(summary.woxId, woxId);
        EXPECT_EQ(library->fnamForWoxId(woxId), path);
        EXPECT_EQ(summary.loaded, c.understood) << woxId.toStdString();
        EXPECT_EQ(library->componentIds().contains(woxId + ".C"), c.understood) << woxId.toStdString();
        if (c.understood)
            EXPECT_EQ(error, std::string()) << woxId.toStdString();
        else
            EXPECT_EQ(error,
                      message("wox", QStringLiteral("Format version %1 is not understood").arg(c.value.toInt())));
    }
}

TEST_F(WoxFileTest, FileFailingInItsSystemsKeepsItsEarlierSections)
{
    QJsonObject document = definition(QStringLiteral("W"));
    QJsonArray systems = document.value("speaker_systems").toArray();
    // Appended after the valid "W.S", so that one is stored before the reader meets this one. A
    // default of 2 above a maximum of 1 is refused, and that check comes before the missing
    // frame_ids and component_ids are noticed.
    systems.append(QJsonObject {{"speaker_system_id", "W.T"},
                                {"name", "T"},
                                {"manufacturer", "M"},
                                {"system_category", 0},
                                {"n_max_components", 1},
                                {"n_default_components", 2}});
    document.insert("speaker_systems", systems);
    const QString path = writeDefinition(document, pathOf(QStringLiteral("w.wox")));
    EXPECT_EQ(configurationError([&] { library->parseWoxFile(path); }),
              message("n_default_components", "must be <= n_max_components"));
    EXPECT_EQ(library->componentIds(), QStringList {"W.C"});
    EXPECT_EQ(library->frameIds(), QStringList {"W.F"});
    EXPECT_EQ(library->systemIds(), QStringList {"W.S"});
    EXPECT_NE(library->filter(path, QStringLiteral("gain")), nullptr);
    EXPECT_NO_THROW(library->measurement(QStringLiteral("W.m"), true));
    EXPECT_EQ(library->woxIds(), QStringList {"W"});
    // The summary stays registered, and the missing mark is what tells a partly read file from a
    // complete one.
    EXPECT_FALSE(library->woxDescription(QStringLiteral("W")).loaded);
}

TEST_F(WoxFileTest, ComponentsOfOneFileShareWhatTheirTestBuildsLoadUntilTheReadEnds)
{
    QJsonArray components;
    // Three components refer to the same measurement "W.t". Without sharing, their test builds
    // would read its table more than once.
    for (const char *id : {"W.1", "W.2", "W.3"})
        components.append(W::component(id, QJsonArray {W::measuredElement("W.t", {"bypass", "gain"})}, {"a", "b"}));
    const QString path = writeDefinition(withComponents(definition("W"), components), pathOf("w.wox"));
    // Counts the builds by their log lines, limited to the table "t.dat" so that other
    // measurements of the file do not count.
    const auto builds = [](const LogCapture &log) {
        int n = 0;
        for (const QString &text : log.texts())
            n += text.startsWith(QStringLiteral("building 3D measurement")) && text.contains(QStringLiteral("t.dat"));
        return n;
    };
    {
        // The inner scope ends this capture before the second one below starts, so each count
        // covers its own phase.
        LogCapture log;
        library->parseWoxFile(path);
        EXPECT_EQ(builds(log), 1);
    }
    // Released with the end of the read: the next request reads the table again. The test builds' last references
    // go when their threads end and the chain of their watchers (a handful of steps, each on the event loop) is done.
    for (int step = 0; step < 10; ++step) {
        // Waiting for the pool lets the running work finish, and draining the event loop then
        // carries out what it posted. One watcher's step may lead to another, hence the repeated
        // rounds.
        QThreadPool::globalInstance()->waitForDone();
        TestSupport::drainDeferredDeletes();
    }
    LogCapture log;
    const auto again = library->measurement(QStringLiteral("W.t"), false);
    ASSERT_TRUE(waitFor(again));
    EXPECT_FALSE(again.isCanceled());
    // One build shows that the shared data was released; 0 would mean that something still held
    // the table from the first read.
    EXPECT_EQ(builds(log), 1);
}

// The scan fixture: a good file, bad JSON, vendor 255, no zip, one wox id in two files, a file failing in its
// systems, and what is no candidate (a hidden file, a folder, a pipe); a sentinel outside the folder.
class LibraryScanTest : public WoxFileTest
{
protected:
    void SetUp() override
    {
        writeDefinition(definition(QStringLiteral("A")), installedPath(QStringLiteral("a")));
        W badJson = archive(definition(QStringLiteral("B")));
        // Encrypted with the right key but cut off after a member's name, so this file fails in
        // parsing and not in decryption.
        badJson.addEntry("speaker_library", AesCrypt::encrypt("{\"wox_id\": ", AesCrypt::commonFileKey()));
        ASSERT_TRUE(badJson.write(installedPath(QStringLiteral("b"))));
        writeDefinition(definition(QStringLiteral("C"), 1, -1), installedPath(QStringLiteral("c.wox")));
        ASSERT_TRUE(writeFile(installedPath(QStringLiteral("D.txt")), "no archive"));
        // Both files claim the wox id "E". Versions 1 and 2 and the changed system name tell which
        // of them filled the tables.
        QJsonObject first = definition(QStringLiteral("E"), 1);
        QJsonObject second = definition(QStringLiteral("E"), 2);
        QJsonArray systems = second.value("speaker_systems").toArray();
        // Qt's JSON values are copies, so the changed system has to be put back into the array,
        // and the array into the document.
        QJsonObject system = systems.at(0).toObject();
        system.insert("name", "second E");
        systems.replace(0, system);
        second.insert("speaker_systems", systems);
        writeDefinition(first, installedPath(QStringLiteral("e1")));
        writeDefinition(second, installedPath(QStringLiteral("E2")));
        QJsonObject failing = definition(QStringLiteral("F"));
        // The id is enough for the summary to be registered, but the system's missing name fails
        // the last section. "F" is therefore known, with components and frames, but not loaded.
        failing.insert("speaker_systems", QJsonArray {QJsonObject {{"speaker_system_id", "F.S"}}});
        writeDefinition(failing, installedPath(QStringLiteral("f")));
        writeDefinition(definition(QStringLiteral("G")), installedPath(QStringLiteral(".g")));
        ASSERT_TRUE(QDir(library->libraryFolder()).mkdir(QStringLiteral("h")));
        // A valid definition inside the subfolder: if the scan went into folders, the wox id "H"
        // would turn up.
        writeDefinition(definition(QStringLiteral("H")), installedPath(QStringLiteral("h/h")));
        // Opening a pipe for reading blocks until something writes to it, so the scan must leave
        // it out by its kind, before opening it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(installedPath(QStringLiteral("pipe"))).constData(), 0600), 0);
        ASSERT_TRUE(writeFile(pathOf(QStringLiteral("sentinel")), "keep"));
    }
};

TEST_F(LibraryScanTest, CandidatesAreTheVisibleFilesByNameWithoutRegardToCase)
{
    QStringList names;
    for (const QString &path : library->findCandidateFnams()) {
        EXPECT_TRUE(QFileInfo(path).isAbsolute());
        names.append(QFileInfo(path).fileName());
    }
    // With regard to case, "D.txt" and "E2" would come before "a". Here "e1" comes before "E2",
    // and that order decides which file is the later one for the wox id "E".
    EXPECT_EQ(names, QStringList({"a", "b", "c.wox", "D.txt", "e1", "E2", "f"}));
    // A library that was given no folder has no candidates.
    EXPECT_TRUE(SpeakerLibrary().findCandidateFnams().isEmpty());
}

TEST_F(LibraryScanTest, ScanLogsEachBadFileAndGoesOn)
{
    LogCapture log;
    // The scan reports success although several files fail: bad files are logged and do not count
    // as a failure of the scan.
    ASSERT_TRUE(library->checkedRescan());
    EXPECT_EQ(library->woxIds(), QStringList({"A", "E", "F"}));
    EXPECT_TRUE(library->woxDescription(QStringLiteral("A")).loaded);
    EXPECT_TRUE(library->woxDescription(QStringLiteral("E")).loaded);
    EXPECT_FALSE(library->woxDescription(QStringLiteral("F")).loaded);
    // The later file wins the wox id, the components and the systems.
    EXPECT_EQ(library->fnamForWoxId(QStringLiteral("E")), installedPath(QStringLiteral("E2")));
    EXPECT_EQ(library->woxDescription(QStringLiteral("E")).version, 2);
    EXPECT_EQ(library->systemDescription(QStringLiteral("E.S")).name, QStringLiteral("second E"));
    EXPECT_EQ(library->componentDescription(QStringLiteral("E.C")).filePath, installedPath(QStringLiteral("E2")));
    // The failing file keeps what it added before its systems; the vendor-less one adds nothing.
    EXPECT_EQ(library->componentIds(), QStringList({"A.C", "E.C", "F.C"}));
    EXPECT_EQ(library->systemIds(), QStringList({"A.S", "E.S"}));
    EXPECT_EQ(library->frameIds(), QStringList({"A.F", "E.F", "F.F"}));

    // Counts the warnings that start with "Error in" and name the file's path. Exactly one is
    // wanted for each failing file.
    const auto warningsAbout = [&](const QString &name) {
        int n = 0;
        for (const LogCapture::Entry &e : log.entries())
            n += e.type == QtWarningMsg && e.text.startsWith(QStringLiteral("Error in"))
                && e.text.contains(installedPath(name));
        return n;
    };
    for (const char *bad : {"b", "D.txt", "f"})
        EXPECT_EQ(warningsAbout(QString::fromLatin1(bad)), 1) << bad;
    // "c.wox" is here although it adds nothing: its vendor is turned down with a message of its
    // own, counted below, and not as an error in the file.
    for (const char *good : {"a", "c.wox", "e1", "E2"})
        EXPECT_EQ(warningsAbout(QString::fromLatin1(good)), 0) << good;
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed parsing JSON")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to open WOX file speaker_lib.")));
    int vendorWarnings = 0;
    for (const LogCapture::Entry &e : log.entries())
        vendorWarnings += e.text == QStringLiteral("WOXs with vendorId NOT_SET are unsupported");
    EXPECT_EQ(vendorWarnings, 1);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Adding WOX \"%1\" ...").arg(installedPath("a"))));
    // The vendor is checked before the file is announced, so a file that is turned down leaves no
    // such line.
    EXPECT_FALSE(log.contains(QStringLiteral("Adding WOX \"%1\"").arg(installedPath("c.wox"))));
    EXPECT_EQ(contentOf(pathOf(QStringLiteral("sentinel"))), QByteArray("keep"));

    // A scan starts from empty tables.
    ASSERT_TRUE(QFile::remove(installedPath(QStringLiteral("a"))));
    // With "E2" gone, "e1" is the one file left for "E", so version 1 must come back. Had the
    // tables been kept, version 2 and the entries of "A" would still be there.
    ASSERT_TRUE(QFile::remove(installedPath(QStringLiteral("E2"))));
    ASSERT_TRUE(library->checkedRescan());
    EXPECT_EQ(library->woxIds(), QStringList({"E", "F"}));
    EXPECT_EQ(library->woxDescription(QStringLiteral("E")).version, 1);
    EXPECT_EQ(library->componentIds(), QStringList({"E.C", "F.C"}));
    EXPECT_TRUE(library->systemDescription(QStringLiteral("A.S")).speakerSystemId.isEmpty());
}

TEST_F(LibraryScanTest, ScanStartedWhileOneRunsIsRefused)
{
    // The test builds of the first file's component let events run: the call below comes inside the scan.
    int nestedScans = 0;
    // Both flags start with the opposite of what is expected, so a timer that did not fire could
    // not pass for a refusal.
    bool nestedResult = true;
    bool scanningThen = false;
    // Queued before the scan starts and run by the first event processing inside it, which is how
    // the second scan comes to be requested while one is running.
    QTimer::singleShot(0, [&] {
        ++nestedScans;
        scanningThen = library->isScanning();
        nestedResult = library->checkedRescan();
    });
    std::vector<int> order;
    // No scan is running yet, so the function is called at once, before runAfterScan() returns.
    library->runAfterScan([&] { order.push_back(1); });
    EXPECT_EQ(order, std::vector<int>({1}));
    // This inner call happens during the scan, so its function is held back; the order checked
    // below shows that it has run by the time checkedRescan() returns.
    QTimer::singleShot(0, [&] { library->runAfterScan([&] { order.push_back(2); }); });
    ASSERT_TRUE(library->checkedRescan());
    EXPECT_FALSE(library->isScanning());
    ASSERT_EQ(nestedScans, 1);
    EXPECT_TRUE(scanningThen);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(order, std::vector<int>({1, 2}));
    // The refused call must not have emptied or refilled the tables of the scan it interrupted;
    // the result is that of an undisturbed scan.
    EXPECT_EQ(library->woxIds(), QStringList({"A", "E", "F"}));
    EXPECT_EQ(library->componentIds(), QStringList({"A.C", "E.C", "F.C"}));
}

} // namespace
