#pragma once

#include "computation/curvecalculator.h"
#include "preset/treeitemaddress.h"

#include <QList>
#include <QVector>
#include <QString>
#include <QTimer>

#include <memory>

class DevicePreset;

// What every calculator shares: its dependencies and watched preset addresses, and a state machine that decides
// when a computation starts and when its result is announced. A single-shot step timer of 1 ms moves the start of
// every computation into the event loop, so a burst of requests leads to one computation; a computation that a
// change overtakes runs to its end unannounced and is started again. Main thread only.
class CurveCalculatorBase : public CurveCalculator
{
    Q_OBJECT
public:
    // The preset may be null: the calculator then hears only of its dependencies.
    CurveCalculatorBase(FullCurveId id, DevicePreset *preset);
    ~CurveCalculatorBase() override;

    int currentState() const override;
    FullCurveId id() const override { return m_id; }
    void compute() override;

    void addDependency(std::shared_ptr<CurveCalculator> dependency);
    void invalidateResult();
    // After the preset's state was replaced as a whole: starts over as a new calculator on the same addresses would,
    // invalid and announced so from the event loop, with any pending request dropped. Only for a calculator that is
    // not busy (state 1), whose computation would otherwise end in the new state.
    void restart();
    // Restarts each calculator and announces them from one event, in the given order: what a restart of each would
    // announce, without waking the event loop once per calculator. A calculator deleted meanwhile is left out.
    static void restartAll(const QVector<CurveCalculatorBase *> &calculators);
    void notifyComputationFinished();

    // The name of the current state, for messages.
    QString stateName() const;

public slots:
    void onTreeItemChange(const TreeItemAddress &changed);
    void onDependencyInvalidated();
    void onDependencyCompleted();

protected:
    // Computes the result and ends, now or later on the main thread, with notifyComputationFinished().
    virtual void actuallyCompute() = 0;
    // Called when a dependency becomes invalid during a computation.
    virtual void onComputationAborted() {}
    // Whether a change at or below a watched address invalidates the result.
    virtual bool isItemChangeInteresing(const TreeItemAddress &changed);
    // Drops the stored result for an empty one; called when a computation failed.
    virtual void resetResult() {}
    // Forgets what a restart drops beyond the state; called before the state starts over.
    virtual void prepareRestart() {}

    bool isReady() const;
    void triggerDependencyComputation();
    void actuallyComputeIfReady();

    QList<TreeItemAddress> watchedAddresses;

private slots:
    void emitCompleted();
    void emitInvalidated();

private:
    // The step timer's timeout: computes when every dependency is complete, else waits for them.
    void step();

    class InternalState;
    class CCInvalid;
    class CCScheduledForRecomputation;
    class CCWaitingForDependencies;
    class CCActuallyComputing;
    class CCComplete;

    // The old state is deleted: a handler that switches does nothing afterwards.
    void switchTo(InternalState *state);
    void post(const char *announcement);
    // The restart without its announcement.
    void restartQuietly();

    std::unique_ptr<InternalState> m_state;
    FullCurveId m_id;
    QTimer *m_stepTimer;
    QList<std::shared_ptr<CurveCalculator>> m_dependencies;
};
