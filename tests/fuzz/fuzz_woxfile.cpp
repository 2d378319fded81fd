// Reads arbitrary bytes as a speaker definition file. The first byte picks how: odd takes the rest as the archive
// itself, read by parseWoxFile and by a scan of a library folder holding it; even takes the rest as the plain
// document, encrypted into an archive beside the spectra, .dat table and drawing that the seeds name, read by
// parseWoxFile, looked up through the systems and summary it registered, and verified as a candidate for
// installation. Only ConfigurationError and SpkReadError may leave the readers; a scan and a verification must never
// throw.
// Seed inputs: tests/fuzz/corpus/fuzz_woxfile.
#include "algo/spkreader.h"
#include "preset/aescrypt.h"
#include "preset/qelexception.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakerlibrarymodel.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdint>
#include <memory>

namespace {

using W = WoxArchiveWriter;

struct Setup
{
    QTemporaryDir dir;
    QString candidatePath = QDir(dir.path()).absoluteFilePath(QStringLiteral("candidate.wox"));
    std::unique_ptr<SpeakerLibraryModel> model;
    QString installedPath;
};

Setup *setup = nullptr;

void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void exerciseLookups(const SpeakerLibrary &library, const QString &woxId)
{
    const WoxDescription summary = library.woxDescription(woxId);
    summary.displayName();
    for (const QString &id : summary.systemIds) {
        const SpeakerSystemDescription system = summary.systemForId(id);
        system.allowedComponents();
        for (const ClusterSetupDescription &setup : system.clusterSetups)
            FuzzSupport::check(system.clusterSetup(setup.setupId).setupId == setup.setupId);
        for (const QString &component : system.componentIds)
            system.geometryForId(component);
    }
    for (const QString &id : summary.componentIds)
        summary.componentForId(id);
}

void readArchive(const QString &path, bool lookUp)
{
    SpeakerLibrary library;
    try {
        const SpeakerLibrary::WoxIdentity identity = library.parseWoxFile(path);
        FuzzSupport::check(library.woxDescription(identity.woxId).loaded);
        if (lookUp)
            exerciseLookups(library, identity.woxId);
    } catch (const ConfigurationError &) {
    } catch (const SpkReadError &) {
    }
}

void verify(const QString &path)
{
    const QFuture<SpeakerLibraryModel::VerifyResult> future = setup->model->verifyFile(path);
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!future.isCanceled() && future.resultCount() > 0) {
        const SpeakerLibraryModel::VerifyResult result = future.result();
        // A wox id that reaches the installation is a plain file name.
        FuzzSupport::check(result.woxId.isEmpty() || SpeakerLibraryModel::isPlainWoxId(result.woxId));
    }
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    // Test builds and verifications finish in the main thread's event loop.
    static QCoreApplication app(*argc, *argv);
    static Setup s;
    FuzzSupport::check(s.dir.isValid());
    s.model = std::make_unique<SpeakerLibraryModel>(QDir(s.dir.path()));
    s.installedPath = s.model->speakerLibrary()->libraryFolder().absoluteFilePath(QStringLiteral("installed"));
    setup = &s;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    if (data[0] % 2 == 1) {
        FuzzSupport::check(writeBytes(setup->candidatePath, bytes) && writeBytes(setup->installedPath, bytes));
        readArchive(setup->candidatePath, false);
        FuzzSupport::check(setup->model->rescan());
    } else {
        W writer;
        writer.addEntry(QStringLiteral("speaker_library"), AesCrypt::encrypt(bytes, AesCrypt::commonFileKey()));
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f), W::constantChannel(0.5f)});
        writer.addQuarterBalloon45(QStringLiteral("bal"));
        writer.addDat(QStringLiteral("t.dat"), W::datRows("quarter", 45), W::datColumns(45), W::DatPoints);
        FuzzSupport::check(writer.write(setup->candidatePath));
        readArchive(setup->candidatePath, true);
        verify(setup->candidatePath);
    }
    settle();
    return 0;
}
