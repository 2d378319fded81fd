/*
 * Tests of the model that presents the installed speaker systems as rows and that verifies,
 * imports and uninstalls definition files. Tests write definitions into the library folder first
 * and then create the model, whose constructor scans the folder; candidates lie outside it.
 * Verification runs asynchronously and is awaited through a future, while import, uninstall and
 * rescan report success directly. Results are checked on several sides: the rows and reset
 * signals, the library behind the model, the names and bytes on disk, and the log.
 */
#include "speakerdefinitionfixture.h"

#include "support/filesizelimit.h"
#include "support/logcapture.h"
#include "system/library/speakerlibrarymodel.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include <optional>

namespace test_speakerlibrarymodel {

namespace {

using State = SpeakerLibraryModel::WoxFileState;
using VerifyResult = SpeakerLibraryModel::VerifyResult;

// A definition whose systems fail, so that its summary stays not loaded.
QJsonObject failingInSystems(const QString &woxId, int version)
{
    QJsonObject document = SpeakerDefinitionFixture::definition(woxId, version);
    // Replaces the systems of the fixture's definition by one that has an id and nothing else. Id
    // and version of the file stay readable, so it still counts as installed.
    document.insert("speaker_systems", QJsonArray {QJsonObject {{"speaker_system_id", woxId + ".S"}}});
    return document;
}

// Adds the model under test to the fixture, with helpers to create it late and to look at the
// folder behind it.
class SpeakerLibraryModelTest : public SpeakerDefinitionFixture
{
protected:
    void TearDown() override
    {
        // The model goes first, so that it does not outlive anything the fixture takes down.
        model.reset();
        SpeakerDefinitionFixture::TearDown();
    }

    // Call this after the installed files are written: the constructor scans the folder, and a
    // file added later stays unknown until the next scan.
    void makeModel() { model = std::make_unique<SpeakerLibraryModel>(QDir(dir.path())); }

    // The result of a verification, or nothing when it ended cancelled.
    std::optional<VerifyResult> verify(const QString &path)
    {
        // The future can end in three ways: with a result, cancelled, or not in time. The last is
        // reported as a failure here, so an empty return without one means cancelled.
        const QFuture<VerifyResult> future = model->verifyFile(path);
        if (!waitFor(future)) {
            ADD_FAILURE() << "the verification did not end";
            return std::nullopt;
        }
        // result() may be called only when a result exists, so both conditions are checked before
        // it.
        if (future.isCanceled() || future.resultCount() == 0)
            return std::nullopt;
        return future.result();
    }

    // Everything in the library folder, hidden files included.
    QStringList installedNames() const
    {
        // Hidden and system entries are listed so that leftovers of a failed copy cannot go
        // unnoticed. Sorting by name lets tests compare with a fixed list.
        return library->libraryFolder().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                  QDir::Name);
    }

    // Null until makeModel() is called.
    std::unique_ptr<SpeakerLibraryModel> model;
};

// One row of the verification test: what is installed, what is offered, and the state and id to
// expect.
struct VerifyCase
{
    // Used as the suffix of the test's name, so it must be unique and hold letters and digits.
    const char *name;
    // Installed under the file name "installed" before the model scans; none when null.
    std::function<QJsonObject()> installed;
    // The candidate's document; raw bytes when it gives none.
    std::function<QJsonObject()> candidate;
    std::optional<VerifyResult> expected; // nothing: ends cancelled
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VerifyCase. Without it, failures would show the raw bytes of the row.
void PrintTo(const VerifyCase &c, std::ostream *os)
{
    *os << c.name;
}

using D = SpeakerDefinitionFixture;

QJsonObject named(const QString &woxId, int version)
{
    // Leaves the vendor at the fixture's default; the rows about the vendor call definition()
    // themselves.
    return D::definition(woxId, version);
}

// The state is named from the side of the installed file: with version 3 installed, a candidate of
// version 4 gives OlderInstalled, 3 gives SameInstalled and 2 gives NewerInstalled. An installed
// file whose summary did not load counts as older whatever its version, so even candidate 2
// against 3 gives OlderInstalled and can repair it.
const VerifyCase verifyCases[] = {
    {"NotInstalled", nullptr, [] { return named("W", 1); }, VerifyResult {State::NotInstalled, "W"}},
    {"NotInstalledWithMeasuredBalloons", nullptr,
     [] {
         // No measurements are inserted here, so both elements rely on those that the fixture's
         // definition already has.
         return D::withComponents(
             named("W", 1),
             QJsonArray {D::W::component(
                 "W.M", QJsonArray {D::W::measuredElement("W.t", {"gain"}), D::W::measuredElement("W.m", {"bypass"})},
                 {"normal"})});
     },
     VerifyResult {State::NotInstalled, "W"}},
    {"UnreadableWhenNoArchive", nullptr, nullptr, VerifyResult {State::Unreadable, ""}},
    {"UnreadableWhenATestBuildFails", nullptr,
     [] {
         QJsonObject d = named("W", 1);
         // Takes the place of the definition's own measurements, and nothing in this row supplies
         // "none.dat". The expected id is empty, as for a file that is no archive.
         d.insert("measurements", QJsonArray {D::W::datMeasurement("W.x", "none.dat", "quarter", 45, 45)});
         return D::withComponents(
             d, QJsonArray {D::W::component("W.X", QJsonArray {D::W::measuredElement("W.x", {"bypass"})}, {"n"})});
     },
     VerifyResult {State::Unreadable, ""}},
    {"UnreadableWithIdWhenABuildCannotStart", nullptr,
     [] {
         // Here the id is expected although the state is Unreadable: the definition itself was
         // read, and the failure comes when its component is to be built.
         return D::withComponents(
             named("W", 1), QJsonArray {D::W::component("W.E", QJsonArray {D::W::pistonElement("w.spk", {})}, {})});
     },
     VerifyResult {State::Unreadable, "W"}},
    {"IncompatibleWithoutVendor", [] { return named("W", 1); }, [] { return D::definition("W", 1, -1); },
     VerifyResult {State::Incompatible, "W"}},
    {"IncompatibleVendor255", nullptr, [] { return D::definition("W", 1, 255); },
     VerifyResult {State::Incompatible, "W"}},
    {"OlderInstalled", [] { return named("W", 3); }, [] { return named("W", 4); },
     VerifyResult {State::OlderInstalled, "W"}},
    {"SameInstalled", [] { return named("W", 3); }, [] { return named("W", 3); },
     VerifyResult {State::SameInstalled, "W"}},
    {"NewerInstalled", [] { return named("W", 3); }, [] { return named("W", 2); },
     VerifyResult {State::NewerInstalled, "W"}},
    {"NotLoadedInstalledOfSameVersion", [] { return failingInSystems("W", 3); }, [] { return named("W", 3); },
     VerifyResult {State::OlderInstalled, "W"}},
    {"NotLoadedInstalledOfHigherVersion", [] { return failingInSystems("W", 3); }, [] { return named("W", 2); },
     VerifyResult {State::OlderInstalled, "W"}},
    {"IdsAreCaseSensitive", [] { return named("A", 1); }, [] { return named("a", 1); },
     VerifyResult {State::NotInstalled, "a"}},
    {"NoComponentsEndsCancelled", nullptr, [] { return D::withComponents(named("W", 1), QJsonArray()); }, std::nullopt},
    {"BuildFailingAfterItStartedEndsCancelled", nullptr,
     [] {
         QJsonObject d = named("W", 1);
         // The measurement names a balloon that this row does not supply. This shows up only in
         // the running build, so the future ends cancelled and carries no Unreadable result;
         // callers have to handle both endings.
         d.insert("measurements", QJsonArray {D::W::perAngleMeasurement("W.n", "nobal", "quarter")});
         return D::withComponents(
             d, QJsonArray {D::W::component("W.N", QJsonArray {D::W::measuredElement("W.n", {"bypass"})}, {"n"})});
     },
     std::nullopt},
    {"WoxIdLeavingTheFolder", nullptr, [] { return named("../sentinel", 1); }, VerifyResult {State::Unreadable, ""}},
    {"AbsoluteWoxId", nullptr, [] { return named("/tmp/sentinel", 1); }, VerifyResult {State::Unreadable, ""}},
    {"EmptyWoxId", nullptr, [] { return named("", 1); }, VerifyResult {State::Unreadable, ""}},
    {"HiddenWoxId", nullptr, [] { return named(".W", 1); }, VerifyResult {State::Unreadable, ""}},
};

class VerifyFileTest : public SpeakerLibraryModelTest, public ::testing::WithParamInterface<VerifyCase>
{
};

TEST_P(VerifyFileTest, StateOfTheCandidate)
{
    const VerifyCase &c = GetParam();
    // An empty function means that nothing is installed. The file is named "installed" and not
    // after its id, so a match has to come from the wox id inside it.
    if (c.installed)
        writeDefinition(c.installed(), installedPath(QStringLiteral("installed")));
    makeModel();
    // Taken after the scan, as the state that the verification must leave as it is.
    const QStringList installedBefore = model->speakerLibrary()->woxIds();
    const QString candidate = pathOf(QStringLiteral("candidate.wox"));
    if (c.candidate)
        writeDefinition(c.candidate(), candidate);
    else
        ASSERT_TRUE(writeFile(candidate, "no archive"));
    const std::optional<VerifyResult> result = verify(candidate);
    // Must be an assertion: once both sides agree, a result also means that c.expected may be
    // dereferenced below.
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
        EXPECT_EQ(result->state, c.expected->state);
        EXPECT_EQ(result->woxId, c.expected->woxId);
    }
    // A verification never changes the installed library.
    EXPECT_EQ(model->speakerLibrary()->woxIds(), installedBefore);
    // The candidate lies outside the folder, so a new name here would mean that verifying had
    // installed something.
    EXPECT_EQ(installedNames(), c.installed ? QStringList {"installed"} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Candidates, VerifyFileTest, ::testing::ValuesIn(verifyCases),
                         [](const ::testing::TestParamInfo<VerifyCase> &info) { return info.param.name; });

TEST_F(SpeakerLibraryModelTest, VerificationLogsWhatItFound)
{
    makeModel();
    // The third argument is the vendor, which the log shows in hexadecimal next to the id.
    const QString good = writeDefinition(definition("W", 1, 0x2a), pathOf("good.wox"));
    // This definition can be read, but the build of its component cannot start, so the log has to
    // give a reason and no success.
    const QString noStart = writeDefinition(
        withComponents(definition("V", 1),
                       QJsonArray {W::component("V.E", QJsonArray {W::pistonElement("w.spk", {})}, {})}),
        pathOf("nostart.wox"));
    const QString broken = pathOf("broken.wox");
    ASSERT_TRUE(writeFile(broken, "x"));
    LogCapture log;
    // The result is ignored, but the helper waits for the end, so the messages are complete when
    // they are checked.
    verify(good);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Verifying \"%1\" ( \"W\" , 0x2a ) ...").arg(good)))
        << log.texts().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("WOX verification successful")));
    // Without this the success message of the first file would still be there and break the check
    // that it is absent.
    log.clear();
    verify(noStart);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Unreadable: ConfigurationError: Couldn't parse")));
    EXPECT_FALSE(log.contains(QStringLiteral("WOX verification successful")));
    log.clear();
    // Nothing could be read from this file, so the message has the path and the reason but no id
    // or vendor.
    verify(broken);
    EXPECT_TRUE(log.contains(
        QtDebugMsg, QStringLiteral("Verifying \"%1\" : ConfigurationError: Couldn't parse \"%1\"").arg(broken)));
}

TEST_F(SpeakerLibraryModelTest, RowsAreSystemsInCodeUnitOrderOfId)
{
    QJsonObject document = definition("W");
    QJsonArray systems;
    // The ids are given out of order and in mixed case. By code unit, upper-case letters come
    // before lower-case ones, which gives B, Z, a, b; an order that ignores case would put "a"
    // first.
    for (const char *id : {"b", "B", "a", "Z"})
        systems.append(
            QJsonObject {{"speaker_system_id", id},
                         {"name", QString::fromLatin1(id) == "a" ? QString() : QStringLiteral("name %1").arg(id)},
                         {"manufacturer", "M"},
                         {"system_category", 2},
                         {"component_ids", QJsonArray {"W.C"}}});
    // Replaces the systems of the fixture's definition, so the four rows are exactly these.
    document.insert("speaker_systems", systems);
    writeDefinition(document, installedPath("W"));
    makeModel();
    ASSERT_EQ(model->rowCount(), 4);
    QStringList ids;
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row) {
        // The id is found under UserRole and the name under DisplayRole. System "a" has an empty
        // name and is shown with the placeholder text.
        ids.append(model->data(model->index(row), Qt::UserRole).toString());
        names.append(model->data(model->index(row), Qt::DisplayRole).toString());
        EXPECT_FALSE(model->data(model->index(row), Qt::ToolTipRole).isValid());
        EXPECT_EQ(model->systemDescription(row).speakerSystemId, ids.last());
    }
    EXPECT_EQ(ids, QStringList({"B", "Z", "a", "b"}));
    EXPECT_EQ(names, QStringList({"name B", "name Z", "-- unknown --", "name b"}));
    // Row 1 is "Z" in the sorted order.
    EXPECT_EQ(model->systemDescription(1).allowedComponentIds(), QStringList {"W.C"});
    // Rows out of range.
    for (const QModelIndex &beyond : {model->index(4), QModelIndex()}) {
        // Rows run from 0 to 3. Beyond them the display text is the same placeholder as for a
        // system without a name, so only the empty id tells the two apart.
        EXPECT_EQ(model->data(beyond, Qt::DisplayRole).toString(), QStringLiteral("-- unknown --"));
        EXPECT_EQ(model->data(beyond, Qt::UserRole).toString(), QString());
    }
    // The nearest rows on either side of the valid range; both must give an empty description.
    for (const int row : {-1, 4}) {
        const SpeakerSystemDescription none = model->systemDescription(row);
        EXPECT_TRUE(none.speakerSystemId.isEmpty() && none.name.isEmpty()) << row;
    }
}

TEST_F(SpeakerLibraryModelTest, ImportReplacesTheInstalledFileAndRemovesTheCopyUnderAnotherName)
{
    // The installed file has a name that differs from its id, so the import has to find it through
    // the id it contains.
    writeDefinition(definition("W", 1), installedPath("old name"));
    writeDefinition(definition("V", 1), installedPath("V"));
    makeModel();
    const QString candidate = writeDefinition(definition("W", 2), pathOf("candidate.wox"));
    // Created after the model, so the scan in the constructor is not counted. Each successful
    // import must reset the model exactly once.
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    LogCapture log;
    ASSERT_TRUE(model->importWox(candidate, "W"));
    // The new file is named after the id, whatever the candidate was called, and "old name" is
    // gone.
    EXPECT_EQ(installedNames(), QStringList({"V", "W"}));
    EXPECT_EQ(contentOf(installedPath("W")), contentOf(candidate));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->speakerLibrary()->woxDescription("W").version, 2);
    EXPECT_EQ(model->speakerLibrary()->fnamForWoxId("W"), installedPath("W"));
    EXPECT_TRUE(log.contains(
        QtDebugMsg,
        QStringLiteral("Removing old version with alternative name \"%1\" ...").arg(installedPath("old name"))));

    // Again over the file of the same name.
    const QString newer = writeDefinition(definition("W", 3), pathOf("newer.wox"));
    log.clear();
    ASSERT_TRUE(model->importWox(newer, "W"));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Removing old version...")));
    EXPECT_EQ(installedNames(), QStringList({"V", "W"}));
    EXPECT_EQ(model->speakerLibrary()->woxDescription("W").version, 3);
    EXPECT_EQ(reset.count(), 2);
    // An import copies: the source stays where it was.
    EXPECT_TRUE(QFileInfo::exists(newer));
}

// Copies put into the folder by hand carry the wox id too: the scan after the import would read an old one last.
TEST_F(SpeakerLibraryModelTest, ImportRemovesEveryCopyOfTheDefinition)
{
    writeDefinition(definition("W", 1), installedPath("W"));
    // These two names sort after "W". If one were left, the scan would read version 1 after the
    // new version 2 and the old definition would win.
    writeDefinition(definition("W", 1), installedPath("x.wox"));
    writeDefinition(definition("W", 1), installedPath("zz.wox"));
    // Has another id and must survive the clean-up.
    writeDefinition(definition("V", 1), installedPath("V"));
    makeModel();
    const QString candidate = writeDefinition(definition("W", 2), pathOf("candidate.wox"));
    ASSERT_TRUE(model->importWox(candidate, "W"));
    EXPECT_EQ(installedNames(), QStringList({"V", "W"}));
    EXPECT_EQ(model->speakerLibrary()->woxDescription("W").version, 2);
    EXPECT_EQ(model->speakerLibrary()->fnamForWoxId("W"), installedPath("W"));
}

TEST_F(SpeakerLibraryModelTest, FailedCopyLosesNothing)
{
    const QString installed = writeDefinition(definition("W", 1), installedPath("W"));
    const QByteArray before = contentOf(installed);
    makeModel();
    // Must stay at zero: a failed import may neither change the folder nor make views reload.
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    const QString candidate = writeDefinition(definition("W", 2), pathOf("candidate.wox"));

    // First failure: the source does not exist, so the installed file must not have been removed
    // beforehand.
    EXPECT_FALSE(model->importWox(pathOf("gone.wox"), "W"));
    {
        // The disk fills up part-way through the copy.
        FileSizeLimit full(rlim_t(QFileInfo(candidate).size() / 2));
        // If the limit were not in force, the copy would succeed and the test would say nothing
        // about a full disk.
        ASSERT_TRUE(full.isActive());
        EXPECT_FALSE(model->importWox(candidate, "W"));
    }
    EXPECT_EQ(contentOf(installed), before);
    // The listing includes hidden files, so a partial copy left under any name would fail here.
    EXPECT_EQ(installedNames(), QStringList {"W"});
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model->speakerLibrary()->woxDescription("W").version, 1);

    // The installed file as its own source.
    EXPECT_TRUE(model->importWox(installed, "W"));
    EXPECT_EQ(contentOf(installed), before);
    EXPECT_EQ(installedNames(), QStringList {"W"});
    EXPECT_TRUE(model->speakerLibrary()->woxDescription("W").loaded);
}

TEST_F(SpeakerLibraryModelTest, NothingOutsideTheLibraryFolderIsTouched)
{
    // Lies directly above the library folder, where "../sentinel" would lead.
    const QString sentinel = pathOf("sentinel");
    ASSERT_TRUE(writeFile(sentinel, "keep"));
    const QByteArray installed = contentOf(writeDefinition(definition("W", 1), installedPath("W")));
    makeModel();
    const QString candidate = writeDefinition(definition("X", 1), pathOf("candidate.wox"));
    const QString absolute = QDir(dir.path()).absoluteFilePath("sentinel");
    // Ids become file names, so anything that could leave the folder, hide the file or cut the
    // name short is refused. The length is limited to 255 bytes in UTF-8: 256 times "x" is one too
    // many, and 128 times U+00E4 at two bytes each also makes 256.
    for (const QString &id : {QStringLiteral("../sentinel"), absolute, QString(), QStringLiteral("."),
                              QStringLiteral(".."), QStringLiteral(".hidden"), QStringLiteral("a/b"),
                              QStringLiteral("..\\sentinel"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                              QString(256, QLatin1Char('x')), QString(128, QChar(0xe4))}) {
        EXPECT_FALSE(SpeakerLibraryModel::isPlainWoxId(id)) << id.toStdString();
        // The import must check the id itself and not rely on callers having asked isPlainWoxId()
        // first.
        EXPECT_FALSE(model->importWox(candidate, id)) << id.toStdString();
    }
    // A link in the library folder would be written through.
    ASSERT_TRUE(QFile::link(sentinel, installedPath("X")));
    EXPECT_FALSE(model->importWox(candidate, "X"));
    EXPECT_EQ(contentOf(sentinel), QByteArray("keep"));
    // The link itself is left in place, too; refusing means changing nothing.
    EXPECT_EQ(installedNames(), QStringList({"W", "X"}));
    EXPECT_EQ(contentOf(installedPath("W")), installed);
    // The other side of the limits: dots inside a name are fine, 255 times "x" fits exactly, and
    // 127 times U+00E4 makes 254 bytes.
    for (const QString &id : {QStringLiteral("W"), QStringLiteral("a.b"), QStringLiteral("a..b"),
                              QString(255, QLatin1Char('x')), QString(127, QChar(0xe4)), QStringLiteral("名前")})
        EXPECT_TRUE(SpeakerLibraryModel::isPlainWoxId(id)) << id.toStdString();
}

TEST_F(SpeakerLibraryModelTest, UninstallDeletesTheFileOfTheWoxId)
{
    // The file name differs from the id, so uninstalling has to look up the path by the id.
    writeDefinition(definition("W", 1), installedPath("other name"));
    writeDefinition(definition("V", 1), installedPath("V"));
    makeModel();
    ASSERT_EQ(model->rowCount(), 2);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    LogCapture log;
    // Ids are compared with case, so "w" matches nothing: a warning is logged, and rows and files
    // stay as they are.
    EXPECT_FALSE(model->uninstallWox("w"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed removing file")));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model->rowCount(), 2);

    EXPECT_TRUE(model->uninstallWox("W"));
    EXPECT_TRUE(
        log.contains(QtDebugMsg, QStringLiteral("Uninstalling \"W\" ( \"%1\" ) ...").arg(installedPath("other name"))));
    EXPECT_EQ(installedNames(), QStringList {"V"});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->rowCount(), 1);
    // The row that is left belongs to the other definition.
    EXPECT_EQ(model->data(model->index(0), Qt::UserRole).toString(), QStringLiteral("V.S"));
    // The id is no longer known after the first removal, so a second attempt fails.
    EXPECT_FALSE(model->uninstallWox("W"));
}

TEST_F(SpeakerLibraryModelTest, ImportUninstallAndRescanAreRefusedWhileAScanRuns)
{
    // At least one valid definition is needed, because the scan lets events run while it builds
    // components.
    writeDefinition(definition("V", 1), installedPath("V"));
    writeDefinition(definition("W", 1), installedPath("W"));
    makeModel();
    const QString candidate = writeDefinition(definition("X", 1), pathOf("candidate.wox"));
    // The test builds of the scan's first component let events run: these calls come inside the scan.
    std::vector<bool> results;
    // The timer is due at once but fires only when events are processed, which first happens
    // inside the rescan() below.
    QTimer::singleShot(0, [&] {
        results.push_back(model->importWox(candidate, "X"));
        results.push_back(model->uninstallWox("W"));
        results.push_back(model->rescan());
    });
    ASSERT_TRUE(model->rescan());
    // Also proves that the timer fired during the scan: otherwise the list would still be empty
    // and the comparison would fail.
    EXPECT_EQ(results, std::vector<bool>({false, false, false}));
    // The refused calls must leave no trace: "X" was not copied, "W" was not removed, and the
    // running scan finished with both definitions.
    EXPECT_EQ(installedNames(), QStringList({"V", "W"}));
    EXPECT_EQ(model->speakerLibrary()->woxIds(), QStringList({"V", "W"}));
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(SpeakerLibraryModelTest, VerificationEndingDuringAScanComparesWithTheScannedLibrary)
{
    // Files scanned before "W" whose components let the verification end inside the scan.
    for (const char *id : {"A", "B", "C"})
        writeDefinition(definition(id, 1), installedPath(id));
    writeDefinition(definition("W", 3), installedPath("W"));
    makeModel();
    const QString candidate = writeDefinition(definition("W", 3), pathOf("candidate.wox"));
    // Starts after the model's first scan, so the messages about adding files come from the rescan
    // alone and the first match is the right one.
    LogCapture log;
    const QFuture<VerifyResult> future = model->verifyFile(candidate);
    // The verification must still be running here, or it could not overlap with the scan.
    ASSERT_FALSE(future.isFinished());
    ASSERT_TRUE(model->rescan());
    ASSERT_TRUE(waitFor(future));
    // The builds ended before the scan had read "W" again.
    const QStringList texts = log.texts();
    // indexOf() gives -1 when the text is missing, so the position has to be checked before the
    // two are compared.
    const int ended = texts.indexOf(QStringLiteral("WOX verification successful"));
    const int readingW = texts.indexOf(QStringLiteral("Adding WOX \"%1\" ...").arg(installedPath("W")));
    ASSERT_GE(ended, 0);
    // Confirms the order this test is about. A missing message about "W" would give -1 and fail
    // here as well.
    ASSERT_LT(ended, readingW);
    ASSERT_FALSE(future.isCanceled());
    // Installed and candidate both have version 3. A comparison made while "W" was not yet read
    // again would have found no installed definition, so the comparison has to wait for the end of
    // the scan.
    EXPECT_EQ(future.result().state, State::SameInstalled);
}

} // namespace

} // namespace test_speakerlibrarymodel
