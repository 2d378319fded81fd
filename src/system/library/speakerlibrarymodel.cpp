/*
 * Serves installed speaker systems as list rows and checks, installs and deletes the definition
 * files behind them. A check reads a file into memory once, parses a temporary copy in a library
 * of its own, starts a radiator build per component and reports through a future whose result
 * carries the bytes. Both imports end in one install routine, which writes the new file first,
 * then deletes older ones with the same wox id, has the library forget what it read and rescans
 * inside a model reset. Install and uninstall refuse to run during a scan.
 */
#include "system/library/speakerlibrarymodel.h"

#include "algo/compositeradiator.h"
#include "algo/radiatormeasurement.h"
#include "algo/spkreader.h"
#include "preset/qelexception.h"
#include "system/library/failfastcombination.h"
#include "system/library/futurewatch.h"
#include "system/library/pendingresult.h"
#include "system/library/speakerlibrary.h"
#include "system/library/woxdescription.h"
#include "tools/filesaver.h"

#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtDebug>

#include <optional>
#include <vector>

namespace {

using VerifyResult = SpeakerLibraryModel::VerifyResult;

// Gives the early exits of verifyFile a future that is already complete, so a rejected file
// reaches the caller the same way as a background result. Content stays empty and the version
// stays -1.
QFuture<VerifyResult> finishedResult(SpeakerLibraryModel::WoxFileState state, const QString &woxId)
{
    PendingResult<VerifyResult> result;
    result.complete({state, woxId});
    return result.future();
}

// The candidate's private copy of the file, its own library and the component descriptions whose radiators are
// built: held until every started build has ended, since the builds read the copy and look them up while they run.
struct Candidate
{
    // Declared first and so destroyed last: the descriptions and the library go before the folder
    // with the copy is deleted.
    QTemporaryDir folder;
    SpeakerLibrary library;
    std::vector<SpeakerComponentDescription> components;
};

// The whole file, or nothing (logged after what) when it cannot be read.
std::optional<QByteArray> readWhole(const QString &path, const char *what)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning() << what << "cannot read" << path << ":" << source.errorString();
        return std::nullopt;
    }
    const QByteArray content = source.readAll();
    // readAll() has no failure value of its own, so both the error state and the length are
    // checked. An empty file passes as an empty array, which is distinct from nullopt.
    if (source.error() != QFileDevice::NoError || content.size() != source.size()) {
        qWarning() << what << "reading" << path << ":" << source.errorString();
        return std::nullopt;
    }
    return content;
}

// Through a temporary file beside the target that replaces it only when everything was written.
bool writeInstalled(const QByteArray &content, const QString &targetPath)
{
    QString error;
    if (!FileSaver::save(targetPath, content, &error)) {
        qWarning() << "Import failed: writing" << targetPath << ":" << error;
        return false;
    }
    return true;
}

} // namespace

SpeakerLibraryModel::SpeakerLibraryModel(const QDir &folder, QObject *parent)
    : QAbstractListModel(parent)
    , m_library(new SpeakerLibrary(folder, this))
{
    // No view can be attached during construction, so the rows are filled without a reset.
    rescan();
}

SpeakerLibraryModel::~SpeakerLibraryModel() = default;

bool SpeakerLibraryModel::rescan()
{
    // A refused scan leaves both lists as they were, and the rows keep showing the last one that
    // went through.
    if (!m_library->checkedRescan())
        return false;
    // The library's keys are already ascending by UTF-16 code unit, upper case before lower case.
    m_sortedSystemIds = m_library->systemIds();
    // Names are appended in the order of the ids, so one row number indexes both lists; data()
    // checks its range against the ids alone and relies on equal lengths.
    m_names.clear();
    for (const QString &id : qAsConst(m_sortedSystemIds))
        m_names.append(m_library->systemDescription(id).displayName());
    return true;
}

int SpeakerLibraryModel::rowCount(const QModelIndex &) const
{
    return m_sortedSystemIds.size();
}

QVariant SpeakerLibraryModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1 and takes the same path as a row past the end.
    const bool inRange = row >= 0 && row < m_sortedSystemIds.size();
    switch (role) {
    case Qt::DisplayRole:
        return inRange ? m_names.at(row) : SpeakerSystemDescription().displayName();
    case Qt::UserRole:
        return inRange ? m_sortedSystemIds.at(row) : QString();
    default:
        return QVariant();
    }
}

// The id comes from the rows of the last rescan, but the description is fetched from the library
// at the time of the call, unlike the names that data() serves.
SpeakerSystemDescription SpeakerLibraryModel::systemDescription(int row) const
{
    if (row < 0 || row >= m_sortedSystemIds.size())
        return SpeakerSystemDescription();
    return m_library->systemDescription(m_sortedSystemIds.at(row));
}

// Works in two stages. Reading, parsing and starting the builds happen before it returns, and
// failures found there come back as finished futures; the comparison with the installed library
// waits in a continuation for the builds and then for a running scan.
QFuture<VerifyResult> SpeakerLibraryModel::verifyFile(const QString &path) const
{
    // Shared, because the continuations below hold it after this function has returned.
    auto candidate = std::make_shared<Candidate>();
    // What is verified is what gets installed: the bytes read now, not the file as it may be by then.
    const std::optional<QByteArray> content = readWhole(path, "Verifying:");
    const QString copy = candidate->folder.filePath(QStringLiteral("candidate"));
    // The order matters: the content is tested before it is dereferenced, and the folder before a
    // file is written into it.
    if (!content || !candidate->folder.isValid() || !FileSaver::save(copy, *content)) {
        qDebug() << "Verifying" << path << ": the file cannot be read";
        return finishedResult(Unreadable, QString());
    }
    // Messages about the copy name the user's file.
    const auto reason = [&copy, &path](const std::exception &e) {
        // The captured references stay valid because only the catch blocks of this function call
        // the lambda, not the continuations.
        return QString::fromUtf8(e.what()).replace(copy, path).toUtf8();
    };
    SpeakerLibrary::WoxIdentity identity;
    // Until the id has been parsed and found to be a plain name, the exits return an empty one;
    // the later ones carry it.
    try {
        identity = candidate->library.parseWoxFile(copy);
    } catch (const ConfigurationError &e) {
        qDebug() << "Verifying" << path << ":" << reason(e).constData();
        return finishedResult(Unreadable, QString());
    } catch (const SpkReadError &e) {
        qDebug() << "Verifying" << path << ": SpkReadError" << reason(e).constData();
        return finishedResult(Unreadable, QString());
    }
    const QString woxId = identity.woxId;
    // The wox id becomes the installed file's name.
    if (!isPlainWoxId(woxId)) {
        qDebug() << "Verifying" << path << ": the wox id" << woxId << "is no plain file name";
        return finishedResult(Unreadable, QString());
    }
    qDebug() << "Verifying" << path << "(" << woxId << "," << Qt::showbase << Qt::hex << int(identity.vendorId)
             << Qt::noshowbase << Qt::dec << ") ...";
    // A file whose vendor id is not set ends here, before any build is started.
    if (identity.vendorId == QelTypes::VendorId::NotSet)
        return finishedResult(Incompatible, woxId);

    // Takes one future per component; seal() turns them into the single one that the continuation
    // waits for.
    FailFastCombination builds;
    // The builds started so far run to their end unobserved, holding what they use.
    const auto unreadable = [&] {
        // The lambda exists for its capture: without this reference the folder would be deleted on
        // return while started builds still read the copy.
        whenFinished(builds.seal(), nullptr, [candidate](const QFuture<void> &) { (void)candidate; });
        return finishedResult(Unreadable, woxId);
    };
    const QStringList componentIds = candidate->library.componentIds();
    // Reserving for all ids keeps the elements at their addresses. A build started on one element
    // may still be running when the next is pushed, and a reallocation would move it away.
    candidate->components.reserve(std::size_t(componentIds.size()));
    for (const QString &id : componentIds) {
        // Stored before its build starts, so that the build works on an element the candidate owns
        // and not on a temporary.
        candidate->components.push_back(candidate->library.componentDescription(id));
        // The handlers see only what starting a build throws; a failure inside a running build
        // shows up later as cancellation of the combined future.
        try {
            builds.add(candidate->components.back().buildRadiator(0));
        } catch (const ConfigurationError &e) {
            qDebug() << "Unreadable:" << reason(e).constData();
            return unreadable();
        } catch (const SpkReadError &e) {
            qDebug() << "Measurement unreadable:" << reason(e).constData();
            return unreadable();
        } catch (const QelAlgo::MeasurementInconsistency &e) {
            qDebug() << "Measurement unreadable:" << reason(e).constData();
            return unreadable();
        } catch (const QUnhandledException &e) {
            qWarning() << "UnhandledException during attempted measurement import:" << e.what();
            return unreadable();
        }
    }
    const WoxDescription description = candidate->library.woxDescription(woxId);
    const QStringList definedIds = description.systemIds + description.componentIds + description.frameIds;
    // QByteArray shares its data implicitly, so handing the content to the continuation copies no
    // bytes.
    const QByteArray verified = *content;
    QMap<QString, SpeakerSystemDescription> systems;
    for (const QString &id : description.systemIds) {
        SpeakerSystemDescription system = candidate->library.systemDescription(id);
        // The candidate's library ends with the verification.
        system.library = nullptr;
        // Each setup has a library pointer of its own; clearing only the system's would leave
        // these dangling once the candidate is gone.
        for (ClusterSetupDescription &setup : system.clusterSetups)
            setup.library = nullptr;
        systems.insert(id, system);
    }
    QMap<QString, QStringList> filterSettings;
    for (const SpeakerComponentDescription &component : candidate->components)
        filterSettings.insert(component.componentId(), component.filterSettings);
    PendingResult<VerifyResult> result;
    // The body never reads candidate; capturing it keeps the copy and the library alive while the
    // builds run. The data for the result was copied out above and does not depend on it.
    whenFinished(builds.seal(), this,
                 [this, result, candidate, description, definedIds, verified, systems,
                  filterSettings](const QFuture<void> &all) mutable {
                     // A cancelled future holds no VerifyResult, so receivers have to test for
                     // cancellation before they ask for one.
                     if (all.isCanceled()) {
                         result.cancel();
                         return;
                     }
                     qDebug() << "WOX verification successful";
                     // Against the installed library as a scan leaves it, not half filled by one that is running.
                     m_library->runAfterScan([this, result, description, definedIds, verified, systems,
                                              filterSettings]() mutable {
                         VerifyResult done(compareWithInstalled(description), description.woxId, verified, definedIds);
                         // currentState() later repeats the comparison from the wox id and this
                         // version alone.
                         done.version = description.version;
                         done.systems = systems;
                         done.filterSettings = filterSettings;
                         result.complete(done);
                     });
                 });
    return result.future();
}

// The result describes the installed file relative to the candidate: with version 3 installed, a
// candidate of version 5 gives OlderInstalled, 3 gives SameInstalled and 2 gives NewerInstalled.
// An installed definition that is not loaded counts as older whatever its version.
SpeakerLibraryModel::WoxFileState SpeakerLibraryModel::compareWithInstalled(const WoxDescription &candidate) const
{
    if (!m_library->woxIds().contains(candidate.woxId))
        return NotInstalled;
    const WoxDescription installed = m_library->woxDescription(candidate.woxId);
    qDebug() << "v" << installed.version << "installed, new wox v" << candidate.version;
    if (installed.loaded && candidate.version == installed.version)
        return SameInstalled;
    if (installed.loaded && candidate.version < installed.version)
        return NewerInstalled;
    return OlderInstalled;
}

SpeakerLibraryModel::WoxFileState SpeakerLibraryModel::currentState(const VerifyResult &verified) const
{
    switch (verified.state) {
    case NotInstalled:
    case OlderInstalled:
    case SameInstalled:
    case NewerInstalled: {
        // compareWithInstalled() reads nothing but these two fields of its argument, so the rest
        // can stay at its defaults.
        WoxDescription candidate;
        candidate.woxId = verified.woxId;
        candidate.version = verified.version;
        return compareWithInstalled(candidate);
    }
    case Unreadable:
    case Incompatible:
        break;
    }
    return verified.state;
}

// The bytes are not parsed here: the wox id given by the caller decides the name of the target and
// which old files are deleted.
bool SpeakerLibraryModel::importWox(const QString &sourcePath, const QString &woxId)
{
    qDebug() << "Importing" << sourcePath << "...";
    const std::optional<QByteArray> content = readWhole(sourcePath, "Import failed:");
    return content && install(*content, woxId);
}

// Expects a result that got as far as the comparison, since only those carry the bytes of the
// file.
bool SpeakerLibraryModel::importVerified(const VerifyResult &verified)
{
    qDebug() << "Importing the verified" << verified.woxId << "...";
    return install(verified.content, verified.woxId);
}

// Refusals come before any definition file is touched, and the new file is written before an old
// one is deleted. False after the write means that an old file could not be deleted; the new
// version is in place even so.
bool SpeakerLibraryModel::install(const QByteArray &content, const QString &woxId)
{
    // The library refuses a rescan while one is running, so a change made now would not reach the
    // rows.
    if (m_library->isScanning()) {
        qWarning() << "Import refused: the speaker library is being scanned";
        return false;
    }
    if (!isPlainWoxId(woxId)) {
        qWarning() << "Import refused: the wox id" << woxId << "is no plain file name";
        return false;
    }
    // Deleted while the application runs, the folder is made again as at start-up.
    const QString folder = m_library->libraryFolder().absolutePath();
    // Has to come before the target check: the canonical path of a missing folder is empty, and
    // isInLibraryFolder() would refuse every target.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        qWarning() << "Import failed: cannot create" << folder;
        return false;
    }
    const QString target = m_library->libraryFolder().absoluteFilePath(woxId);
    const QFileInfo targetInfo(target);
    // A link would be written through to wherever it points.
    if (!isInLibraryFolder(target) || targetInfo.isSymLink() || (targetInfo.exists() && !targetInfo.isFile())) {
        qWarning() << "Import refused:" << target << "is no plain file of the speaker library";
        return false;
    }
    // Nothing is deleted at this point; the write below replaces the old file.
    if (targetInfo.exists())
        qDebug() << "Removing old version...";
    if (!writeInstalled(content, target))
        return false;

    // Gathers the outcome of all deletions. They go on after a failure, and removeCopies() stands
    // first in its && below so that short-circuiting cannot skip it.
    bool removed = true;
    const QString alternative = m_library->fnamForWoxId(woxId);
    // With wox id "abc" registered from "old.wox", the target is "abc" and "old.wox" is deleted.
    // Comparing absolute paths spares the file just written, and isSymLink() catches a dangling
    // link, for which exists() is false.
    if (!alternative.isEmpty() && QFileInfo(alternative).absoluteFilePath() != targetInfo.absoluteFilePath()
        && (QFileInfo::exists(alternative) || QFileInfo(alternative).isSymLink())) {
        qDebug() << "Removing old version with alternative name" << alternative << "...";
        removed = isInLibraryFolder(alternative) && QFile::remove(alternative);
        if (!removed)
            qWarning() << "Failed removing file" << alternative;
    }
    // Copies put into the folder by hand would be read after the new version and be listed in its place.
    removed = removeCopies(woxId, target) && removed;
    // A new version keeps the paths and measurement ids of the old one, by which the library keeps what it read.
    m_library->forgetFile(target);
    if (!alternative.isEmpty())
        m_library->forgetFile(alternative);
    // Runs even when a deletion failed, so that the rows follow what the folder now holds.
    rescanWithReset();
    return removed;
}

bool SpeakerLibraryModel::uninstallWox(const QString &woxId)
{
    if (m_library->isScanning()) {
        qWarning() << "Uninstall refused: the speaker library is being scanned";
        return false;
    }
    // The path registered by the library is used, not the id as a file name, so a definition
    // stored under another name is found too.
    const QString path = m_library->fnamForWoxId(woxId);
    qDebug() << "Uninstalling" << woxId << "(" << path << ") ...";
    // A file removed behind the library's back is uninstalled all the same; the rows must stop showing it.
    const QFileInfo file(path);
    // exists() follows links and is false for a dangling one; the extra test keeps such a link
    // from counting as gone, and it is deleted like a file.
    const bool gone = !path.isEmpty() && !file.exists() && !file.isSymLink();
    // Deletion stands last in the chain, so an unregistered id or a path outside the folder fails
    // before anything is removed.
    if (!gone && (path.isEmpty() || !isInLibraryFolder(path) || !QFile::remove(path))) {
        qWarning() << "Failed removing file";
        return false;
    }
    m_library->forgetFile(path);
    // Left in the folder, a copy of the definition would be listed again by the scan.
    const bool removed = removeCopies(woxId, path);
    rescanWithReset();
    return removed;
}

// Recognises copies by the wox id inside each file, since their names say nothing about it. A
// failed deletion is noted and the loop goes on.
bool SpeakerLibraryModel::removeCopies(const QString &woxId, const QString &kept)
{
    bool removed = true;
    const QString keptPath = QFileInfo(kept).absoluteFilePath();
    for (const QString &file : m_library->findCandidateFnams()) {
        // A comparison of text, which relies on the candidate names being absolute paths as well.
        if (file == keptPath)
            continue;
        QJsonObject document;
        try {
            document = SpeakerLibrary::extractJsonFromWox(file);
        } catch (const ConfigurationError &) {
            // A file that cannot be read as a definition is left in place and does not count as a
            // failure.
            continue;
        }
        // Compared as JSON values, so the type counts: a missing wox_id or the number 42 does not
        // match the string "42".
        if (document.value(QStringLiteral("wox_id")) != QJsonValue(woxId))
            continue;
        qDebug() << "Removing copy" << file << "...";
        m_library->forgetFile(file);
        if (!QFile::remove(file)) {
            qWarning() << "Failed removing file" << file;
            removed = false;
        }
    }
    return removed;
}

bool SpeakerLibraryModel::isPlainWoxId(const QString &woxId)
{
    // The rule on the leading dot also excludes "." and "..". Length is counted in encoded bytes:
    // 127 letters "ä" take 254 and pass, 128 take 256 and fail.
    return !woxId.isEmpty() && !woxId.startsWith(QLatin1Char('.')) && !woxId.contains(QLatin1Char('/'))
        && !woxId.contains(QLatin1Char('\\')) && !woxId.contains(QChar(0)) && woxId.toUtf8().size() <= 255;
}

bool SpeakerLibraryModel::isInLibraryFolder(const QString &path) const
{
    const QString folder = m_library->libraryFolder().canonicalPath();
    // Resolves the parent folder and not the path itself, so the file need not exist yet and a
    // link in last place is not followed. Subfolders do not count. Without the empty test, two
    // missing folders would compare equal.
    return !folder.isEmpty() && QFileInfo(path).absoluteDir().canonicalPath() == folder;
}

bool SpeakerLibraryModel::rescanWithReset()
{
    // The reset is closed even when the scan is refused, because views wait for the end of a reset
    // once it has begun.
    beginResetModel();
    const bool scanned = rescan();
    endResetModel();
    return scanned;
}
