/*
 * Computes a curve on request once the curves it depends on are complete, using one state object
 * per phase. compute() asks invalid dependencies to compute and starts a short timer; step() then
 * either waits for them or calls the subclass's actuallyCompute(). The subclass reports the end
 * through notifyComputationFinished(), during that call or later. Changes in the preset or in a
 * dependency make a complete result invalid, and make a running computation repeat. Announcements
 * are queued, so listeners hear of a state change only after it has happened.
 */
#include "curvecalculatorbase.h"

#include "preset/devicepreset.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <exception>

// Events that a state does not override are ignored, except an unexpected end of computation,
// which is logged.
class CurveCalculatorBase::InternalState
{
public:
    explicit InternalState(CurveCalculatorBase *calculator)
        : c(calculator)
    {
    }
    virtual ~InternalState() = default;
    virtual int stateCode() const = 0;
    virtual void onDependencyInvalidated() {}
    virtual void onDependencyCompleted() {}
    virtual void invalidateResult() {}
    virtual void notifyComputationFinished()
    {
        qCritical().noquote() << QStringLiteral("CC") + name() + QStringLiteral(": Unexpected notifyCompleted");
    }
    virtual QString name() const = 0;

protected:
    CurveCalculatorBase *c;
};

class CurveCalculatorBase::CCInvalid : public InternalState
{
public:
    using InternalState::InternalState;
    int stateCode() const override { return 0; }
    // Asked to compute (the step is pending) on a dependency that was complete then: its step would otherwise wait
    // for a computation that nobody starts.
    void onDependencyInvalidated() override
    {
        if (c->m_stepTimer->isActive())
            c->triggerDependencyComputation();
    }
    QString name() const override { return QStringLiteral("Invalid"); }
};

// Entered when a running computation is overtaken by a change. Further preset changes need no
// action, as the repeated computation reads the preset afresh.
class CurveCalculatorBase::CCScheduledForRecomputation : public InternalState
{
public:
    using InternalState::InternalState;
    int stateCode() const override { return 1; }
    void onDependencyInvalidated() override { c->triggerDependencyComputation(); }
    // The overtaken result is dropped unannounced; the step computes again once the dependencies are complete.
    void notifyComputationFinished() override { c->m_stepTimer->start(); }
    QString name() const override { return QStringLiteral("ScheduledForRecomputation"); }
};

// Every completion leads to a new step, which checks all dependencies again. With two of them, the
// first completion may only lead back to this state; two within the timer's 1 ms share one step.
class CurveCalculatorBase::CCWaitingForDependencies : public InternalState
{
public:
    using InternalState::InternalState;
    int stateCode() const override { return 1; }
    void onDependencyInvalidated() override { c->triggerDependencyComputation(); }
    void onDependencyCompleted() override { c->m_stepTimer->start(); }
    QString name() const override { return QStringLiteral("WaitingForDependencies"); }
};

class CurveCalculatorBase::CCComplete : public InternalState
{
public:
    using InternalState::InternalState;
    int stateCode() const override { return 2; }
    void onDependencyInvalidated() override { invalidateResult(); }
    void invalidateResult() override
    {
        // Posted before the switch, because switchTo deletes this state object and its pointer c
        // with it.
        c->post("emitInvalidated");
        c->switchTo(new CCInvalid(c));
    }
    QString name() const override { return QStringLiteral("Complete"); }
};

class CurveCalculatorBase::CCActuallyComputing : public InternalState
{
public:
    using InternalState::InternalState;
    int stateCode() const override { return 1; }
    // The running computation uses outdated input, so the subclass is told to abort, and the
    // dependency is asked again since this calculator still needs it.
    void onDependencyInvalidated() override
    {
        c->onComputationAborted();
        c->triggerDependencyComputation();
        c->switchTo(new CCScheduledForRecomputation(c));
    }
    // No invalidation is announced, because this result was never announced as complete.
    void invalidateResult() override { c->switchTo(new CCScheduledForRecomputation(c)); }
    void notifyComputationFinished() override
    {
        c->post("emitCompleted");
        c->switchTo(new CCComplete(c));
    }
    QString name() const override { return QStringLiteral("ActuallyComputing"); }
};

CurveCalculatorBase::CurveCalculatorBase(FullCurveId id, DevicePreset *preset)
    : m_state(new CCInvalid(this))
    , m_id(id)
    , m_stepTimer(new QTimer(this))
{
    FullCurveId::metaTypeId();
    // Announced once the event loop runs, after the creator has connected to the new calculator.
    post("emitInvalidated");
    m_stepTimer->setSingleShot(true);
    // Several starts within 1 ms collapse into one step, and the computation runs from the event
    // loop, not inside the caller.
    m_stepTimer->setInterval(1);
    connect(m_stepTimer, &QTimer::timeout, this, &CurveCalculatorBase::step);
    if (preset) {
        connect(preset, &DevicePreset::valueChanged, this, &CurveCalculatorBase::onTreeItemChange);
        // Rows added or removed without any value written (EQs copied to other channels) change curves too.
        connect(preset, &DevicePreset::structureChanged, this, &CurveCalculatorBase::onTreeItemChange);
    }
}

CurveCalculatorBase::~CurveCalculatorBase() = default;

int CurveCalculatorBase::currentState() const
{
    return m_state->stateCode();
}

QString CurveCalculatorBase::stateName() const
{
    return m_state->name();
}

void CurveCalculatorBase::compute()
{
    if (currentState() != 0) {
        qDebug() << "Curve is already in state" << m_state->name();
        return;
    }
    triggerDependencyComputation();
    // The state stays invalid until the step runs, so another compute() before then just restarts
    // the wait.
    m_stepTimer->start();
}

void CurveCalculatorBase::addDependency(std::shared_ptr<CurveCalculator> dependency)
{
    // Connected before the pointer is moved into the list, which then keeps the dependency alive
    // as long as this calculator.
    connect(dependency.get(), &CurveCalculator::resultInvalidated, this, &CurveCalculatorBase::onDependencyInvalidated);
    connect(dependency.get(), &CurveCalculator::resultCompleted, this, &CurveCalculatorBase::onDependencyCompleted);
    m_dependencies.append(std::move(dependency));
}

void CurveCalculatorBase::invalidateResult()
{
    m_state->invalidateResult();
}

void CurveCalculatorBase::restart()
{
    restartQuietly();
    post("emitInvalidated");
}

void CurveCalculatorBase::restartQuietly()
{
    // Must not be called while busy; the assertion checks this in debug builds only. A step
    // pending from compute() still counts as invalid, and stopping the timer below cancels it, so
    // compute() must be called again.
    Q_ASSERT(currentState() != 1);
    prepareRestart();
    m_stepTimer->stop();
    switchTo(new CCInvalid(this));
}

// All calculators become invalid before the first announcement goes out. A listener that reacts to
// one by calling compute() thus cannot pick up an outdated result from another. The guarded
// pointers skip calculators deleted before the queued call runs.
void CurveCalculatorBase::restartAll(const QVector<CurveCalculatorBase *> &calculators)
{
    QVector<QPointer<CurveCalculatorBase>> restarted;
    restarted.reserve(calculators.size());
    for (CurveCalculatorBase *c : calculators) {
        c->restartQuietly();
        restarted.append(c);
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [restarted] {
            for (const QPointer<CurveCalculatorBase> &c : restarted) {
                if (c)
                    c->emitInvalidated();
            }
        },
        Qt::QueuedConnection);
}

void CurveCalculatorBase::notifyComputationFinished()
{
    m_state->notifyComputationFinished();
}

void CurveCalculatorBase::onTreeItemChange(const TreeItemAddress &changed)
{
    for (const TreeItemAddress &watched : qAsConst(watchedAddresses)) {
        // The first watched address that matches decides; a change it finds uninteresting is not
        // tested against the others.
        if (changed.isDescendantOf(watched)) {
            if (isItemChangeInteresing(changed))
                m_state->invalidateResult();
            return;
        }
    }
}

void CurveCalculatorBase::onDependencyInvalidated()
{
    m_state->onDependencyInvalidated();
}

void CurveCalculatorBase::onDependencyCompleted()
{
    m_state->onDependencyCompleted();
}

bool CurveCalculatorBase::isItemChangeInteresing(const TreeItemAddress &)
{
    return true;
}

bool CurveCalculatorBase::isReady() const
{
    // Current states count here, not received signals, since a queued completion can arrive after
    // the dependency has become invalid again. Without dependencies the calculator is ready at
    // once.
    for (const auto &dependency : m_dependencies) {
        if (dependency->currentState() != 2)
            return false;
    }
    return true;
}

void CurveCalculatorBase::triggerDependencyComputation()
{
    // Iterates over a copy, so the loop stays valid should the list change during a compute()
    // call.
    const QList<std::shared_ptr<CurveCalculator>> dependencies = m_dependencies;
    for (const auto &dependency : dependencies) {
        if (dependency->currentState() == 0)
            dependency->compute();
    }
}

void CurveCalculatorBase::actuallyComputeIfReady()
{
    // Neither checks nor computes here; the step does both.
    m_stepTimer->start();
}

void CurveCalculatorBase::step()
{
    if (!isReady()) {
        switchTo(new CCWaitingForDependencies(this));
        return;
    }
    // Switched first, because actuallyCompute() may report its end before it returns, and only a
    // computing state accepts that report as a result.
    switchTo(new CCActuallyComputing(this));
    try {
        actuallyCompute();
        return;
    } catch (const std::exception &e) {
        qCritical().noquote() << "Computing" << m_id.toString() << "failed:" << e.what();
    } catch (const char *text) {
        qCritical().noquote() << "Computing" << m_id.toString() << "failed:" << text;
    } catch (...) {
        qCritical().noquote() << "Computing" << m_id.toString() << "failed";
    }
    // An empty result lets the calculators after this one complete instead of waiting for good.
    resetResult();
    // If the failure came after the end was already reported, the state is Complete, and a second
    // report would only be logged as unexpected. The names are compared because the state code 1
    // also covers waiting.
    const QString state = stateName();
    if (state == QLatin1String("ActuallyComputing") || state == QLatin1String("ScheduledForRecomputation"))
        notifyComputationFinished();
}

void CurveCalculatorBase::emitCompleted()
{
    emit resultCompleted(m_id);
}

void CurveCalculatorBase::emitInvalidated()
{
    emit resultInvalidated(m_id);
}

void CurveCalculatorBase::switchTo(InternalState *state)
{
    // Deletes the old state, often the very one whose method is calling, so a handler must do this
    // last.
    m_state.reset(state);
}

void CurveCalculatorBase::post(const char *announcement)
{
    // The method is looked up by name at run time, so it must be known to the meta-object. Qt
    // drops the call if the calculator is destroyed first.
    QMetaObject::invokeMethod(this, announcement, Qt::QueuedConnection);
}
