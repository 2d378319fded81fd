#pragma once

#include "computation/fullcurveid.h"

#include <QDir>
#include <QMultiMap>
#include <QObject>

#include <functional>

class QThreadPool;
class RoutingSimulation;

// Saves the computed curves of the simulated preset as spectrum files (".spk") into a new folder: one file per kind
// of curve, one channel per input or per output fed by an input, all on the default 48 kHz grid. A save waits until
// every curve it needs is complete, asking the simulation for those that are not.
class CurveWriter : public QObject
{
    Q_OBJECT

public:
    using SuccessCallback = std::function<void()>;
    using FailureCallback = std::function<void(const QString &message)>;

    // The simulation is not owned.
    explicit CurveWriter(RoutingSimulation *simulation, QObject *parent = nullptr);
    ~CurveWriter() override;

    // Rebuilds the curves a save needs from the simulation's routing; a waiting save asks for the new ones.
    void updateNeededCurves();
    // Creates the folder (its parent must exist, the folder itself must not) and writes the curve files into it
    // once the curves are complete: at once when they are. Every request ends in exactly one of its callbacks: the
    // failure callback when the folder cannot be created, a file cannot be written, or a newer request replaces
    // this one; otherwise the success callback once all files are written. One still waiting when the writer goes
    // ends in neither and removes its folder.
    void saveAllCurves(const QString &folder, SuccessCallback success, FailureCallback failure);
    // Writes the files when a save waits and every needed curve is complete.
    void checkReadyForSaving();
    // Whether every needed curve is complete; true when none is needed.
    bool allCurvesComplete() const;
    bool isSaving() const { return m_saving; }

    // Group key (0 to 6, one per file) to the curves of that file.
    const QMultiMap<int, FullCurveId> &neededCurves() const { return m_neededCurves; }

signals:
    // dirName is the last component of the requested folder.
    void savingCurves(const QString &dirName);
    // A started save has ended, written or failed.
    void finishedSavingCurves();

private:
    void writeCurvesToDir();
    void writeFiles();
    void requestIncompleteCurves();
    // Ends the waiting save with its failure callback.
    void fail(const QString &message);
    // Calls the save's one callback and announces the end.
    void endSave(bool written, const QString &message);

    RoutingSimulation *m_simulation;
    QThreadPool *m_filePool;
    QMultiMap<int, FullCurveId> m_neededCurves;
    bool m_saving = false;
    QDir m_targetDir;
    SuccessCallback m_success;
    FailureCallback m_failure;
};
