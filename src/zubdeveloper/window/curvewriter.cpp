#include "zubdeveloper/window/curvewriter.h"

#include "algo/spkwriter.h"
#include "computation/routingsimulation.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

struct GroupFile
{
    QString path;
    QList<QelAlgo::ComplexFloatVector> channels;
};

} // namespace

CurveWriter::CurveWriter(RoutingSimulation *simulation, QObject *parent)
    : QObject(parent)
    , m_simulation(simulation)
    , m_filePool(new QThreadPool(this))
{
    // One thread per file; the FIR designs on the global pool must not hold the export up.
    m_filePool->setMaxThreadCount(7);
    FullCurveId::metaTypeId();
    updateNeededCurves();
    connect(simulation, &RoutingSimulation::routingChanged, this, &CurveWriter::updateNeededCurves);
    connect(simulation, &RoutingSimulation::resultCompleted, this, &CurveWriter::checkReadyForSaving);
    // A curve invalidated while a save waits (a write-back from another window stores the designed FIRs) would
    // otherwise never be computed again, and the save would wait for ever.
    connect(simulation, &RoutingSimulation::resultInvalidated, this, [this](const FullCurveId &id) {
        if (m_saving && std::find(m_neededCurves.cbegin(), m_neededCurves.cend(), id) != m_neededCurves.cend())
            m_simulation->recompute(id);
    });
}

CurveWriter::~CurveWriter()
{
    // A save still waiting (the application quits during a FIR design) ends without its callbacks, whose asker is
    // going too; the folder it made stays empty and would refuse the next export into it.
    if (m_saving) {
        qWarning().noquote() << "Saving curves to" << m_targetDir.absolutePath() << "did not finish";
        QDir().rmdir(m_targetDir.absolutePath());
    }
}

void CurveWriter::updateNeededCurves()
{
    m_neededCurves.clear();
    const int nInputs = m_simulation->nInputs();
    for (int i = 0; i < nInputs; ++i) {
        m_neededCurves.insert(0, FullCurveId(Zub::Sum, FullCurveId::Input, i));
        m_neededCurves.insert(1, FullCurveId(Zub::Iir, FullCurveId::Input, i));
        m_neededCurves.insert(2, FullCurveId(Zub::Net, FullCurveId::Input, i));
        const QList<int> outputs = m_simulation->routing.value(i);
        for (const int o : outputs) {
            m_neededCurves.insert(3, FullCurveId(Zub::Iir, FullCurveId::Output, o));
            m_neededCurves.insert(4, FullCurveId(Zub::Fir, FullCurveId::Output, o));
            m_neededCurves.insert(5, FullCurveId(Zub::NetFilter, FullCurveId::Output, o));
            m_neededCurves.insert(6, FullCurveId(Zub::Net, FullCurveId::Output, o));
        }
    }
    // The calculators were rebuilt with the routing: a waiting save needs the new ones computed.
    if (m_saving) {
        requestIncompleteCurves();
        checkReadyForSaving();
    }
}

void CurveWriter::requestIncompleteCurves()
{
    for (const FullCurveId &id : qAsConst(m_neededCurves)) {
        if (m_simulation->hasCurve(id) && !m_simulation->isComplete(id))
            m_simulation->recompute(id);
    }
}

bool CurveWriter::allCurvesComplete() const
{
    // A curve without a calculator will never complete; the write reports it instead of waiting for ever.
    for (const FullCurveId &id : m_neededCurves) {
        if (m_simulation->hasCurve(id) && !m_simulation->isComplete(id))
            return false;
    }
    return true;
}

void CurveWriter::saveAllCurves(const QString &folder, SuccessCallback success, FailureCallback failure)
{
    const QFileInfo info(QDir::cleanPath(folder));
    const QString name = info.fileName();
    QDir parent = info.absoluteDir();
    if (name.isEmpty() || !parent.mkdir(name)) {
        qWarning().noquote() << "Failed to create directory" << info.absoluteFilePath();
        if (failure)
            failure(tr("Failed to create directory."));
        return;
    }
    if (m_saving)
        fail(tr("The curve export was replaced by a newer one."));
    m_targetDir = QDir(info.absoluteFilePath());
    m_saving = true;
    m_success = std::move(success);
    m_failure = std::move(failure);
    requestIncompleteCurves();
    emit savingCurves(name);
    checkReadyForSaving();
}

void CurveWriter::checkReadyForSaving()
{
    if (m_saving && allCurvesComplete())
        writeCurvesToDir();
}

void CurveWriter::fail(const QString &message)
{
    qWarning().noquote() << "Saving curves failed:" << message;
    endSave(false, message);
}

void CurveWriter::endSave(bool written, const QString &message)
{
    m_saving = false;
    // The folder was made by this export: left behind, it would hold a partial set of curves, and the same folder
    // could not be chosen again. Only an empty one goes.
    if (!written)
        QDir().rmdir(m_targetDir.absolutePath());
    const SuccessCallback success = std::move(m_success);
    const FailureCallback failure = std::move(m_failure);
    m_success = nullptr;
    m_failure = nullptr;
    // A callback may end the writer's life.
    const QPointer<CurveWriter> self(this);
    if (written && success)
        success();
    else if (!written && failure)
        failure(message);
    if (self)
        emit finishedSavingCurves();
}

void CurveWriter::writeCurvesToDir()
{
    try {
        writeFiles();
    } catch (const std::exception &e) {
        fail(tr("Writing the curves failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void CurveWriter::writeFiles()
{
    const QelAlgo::SamplingMetaData grid;
    // Every channel is taken and checked before the first file is written, so that a curve that cannot be written
    // leaves no files behind.
    QList<GroupFile> files;
    const QList<int> keys = m_neededCurves.uniqueKeys();
    for (const int key : keys) {
        QList<FullCurveId> curves = m_neededCurves.values(key);
        // values() gives the newest first; the file lists its channels by index, equal ones in the order added.
        std::reverse(curves.begin(), curves.end());
        std::stable_sort(curves.begin(), curves.end(),
                         [](const FullCurveId &a, const FullCurveId &b) { return a.index < b.index; });
        if (curves.size() > std::numeric_limits<std::uint8_t>::max()) {
            fail(tr("Too many curves for one file."));
            return;
        }
        GroupFile file;
        file.path = m_targetDir.absoluteFilePath(Zub::filePrefix(curves.first()) + QStringLiteral(".spk"));
        for (const FullCurveId &id : qAsConst(curves)) {
            qDebug().noquote() << "Writing crvId:" << id.toString();
            QelAlgo::ComplexFloatVector values = m_simulation->getCustomCurve(id, grid).first;
            if (std::uint64_t(values.size()) != grid.nSamples()) {
                fail(tr("The curve %1 could not be computed.").arg(id.toString()));
                return;
            }
            file.channels.append(std::move(values));
        }
        files.append(std::move(file));
    }
    // The files are written side by side: each one waits for its own flush to the disk.
    QList<QFuture<bool>> saves;
    for (const GroupFile &file : qAsConst(files)) {
        saves.append(QtConcurrent::run(m_filePool, [&file, &grid] {
            SpkWriter writer(file.path, grid, std::uint8_t(file.channels.size()));
            for (const QelAlgo::ComplexFloatVector &channel : file.channels)
                writer.write(channel);
            return writer.close();
        }));
    }
    QString unwritten;
    for (int k = 0; k < saves.size(); ++k) {
        if (!saves[k].result() && unwritten.isEmpty())
            unwritten = files[k].path;
    }
    if (!unwritten.isEmpty()) {
        // The curves go together: the files that were written are no export without the others.
        for (const GroupFile &file : qAsConst(files))
            QFile::remove(file.path);
        fail(tr("Failed to write %1.").arg(unwritten));
        return;
    }
    endSave(true, QString());
}
