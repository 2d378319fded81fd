/*
 * Exercises the state machine that decides when a curve calculator computes, waits, starts over or
 * announces its result. A test calculator, whose computation ends at once, on demand or with an
 * exception, is linked to a fake dependency or to further test calculators. compute() does not run
 * the computation itself but leaves a step pending, and that step starts it once the dependencies
 * are complete. Announcements travel through the event loop as well, so the tests deliver posted
 * events or wait for a condition before they look at states and counters. The last group checks
 * which preset changes reach a calculator through its watched addresses.
 */
#include "calculatortesthelpers.h"

#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/tuvtags.h"

#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include <memory>

namespace {

using TestSupport::waitUntil;

constexpr int Patience = TestSupport::WillHappenMs;

// Delivers what is already posted, such as queued announcements, and returns without waiting. A
// step started by compute() is still pending afterwards, which lets the table below check that it
// was scheduled.
void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

// The order has to match the list of names in caseName, which is indexed by these values.
enum class Event { Compute, Step, DependencyInvalidated, DependencyCompleted, OwnChange, Finished };

// One transition: the state and event going in, then everything expected once posted events are
// delivered. The states are the texts of stateName(). The counters cover the event alone, because
// the preparation either resets them or happens before the spies are attached. In dependencyState
// 0 stands for invalid, 1 for computing and 2 for complete.
struct TransitionCase
{
    const char *from;
    Event event;
    int dependencyState; // set just before the event
    const char *to;
    bool stepPending;
    int dependencyAsked;
    int completedAnnounced;
    int invalidatedAnnounced;
    int criticals;
    int aborts;
    int computations; // started by the event
};

// A calculator on demand with one fake dependency, brought into the named state with nothing pending.
struct Machine
{
    explicit Machine(const char *state)
        : dependency(std::make_shared<FakeDependency>())
    {
        calculator.addDependency(dependency);
        // A new calculator has an announcement of its invalid result in the queue. Delivering it
        // here keeps it out of the counts that a test makes later.
        deliverPosted();
        const QString s = QLatin1String(state);
        // With the dependency still computing, the step finds it unfinished and leaves the
        // calculator waiting. Waiting until no step is pending makes sure that this has happened.
        if (s == QLatin1String("WaitingForDependencies")) {
            dependency->state = 1;
            calculator.compute();
            EXPECT_TRUE(waitUntil([this] { return !calculator.stepPending(); }, Patience));
        } else if (s != QLatin1String("Invalid")) {
            // The remaining states are reached through a running computation. The dependency is
            // complete, so the step starts it, and the on-demand mode keeps it running until
            // finishNow(). Without a further call the calculator stays in ActuallyComputing.
            dependency->state = 2;
            calculator.compute();
            EXPECT_TRUE(waitUntil([this] { return calculator.computations == 1; }, Patience));
            if (s == QLatin1String("ScheduledForRecomputation"))
                calculator.invalidateResult();
            else if (s == QLatin1String("Complete"))
                calculator.finishNow();
        }
        deliverPosted();
        EXPECT_EQ(calculator.stateName(), s);
        EXPECT_FALSE(calculator.stepPending());
        // Reaching the state has used these counters, so they restart at zero and the table counts
        // the event alone. The abort counter can stay: the one invalidation used here is a change
        // of the calculator's own, which aborts nothing.
        dependency->computeRequests = 0;
        calculator.computations = 0;
    }

    TestCalculator calculator {TestCalculator::OnDemand};
    std::shared_ptr<FakeDependency> dependency;
};

class CalculatorTransitions : public testing::TestWithParam<TransitionCase>
{
};

// Spies and log capture are created after the machine has reached its state, so they see the
// effects of the event and not those of the preparation.
TEST_P(CalculatorTransitions, FollowTheTable)
{
    const TransitionCase &c = GetParam();
    Machine m(c.from);
    QSignalSpy completed(&m.calculator, &CurveCalculator::resultCompleted);
    QSignalSpy invalidated(&m.calculator, &CurveCalculator::resultInvalidated);
    LogCapture log;
    // Set without any signal: the calculator can learn of it by asking, or through the event that
    // follows.
    m.dependency->state = c.dependencyState;

    switch (c.event) {
    case Event::Compute:
        m.calculator.compute();
        break;
    case Event::Step:
        m.calculator.actuallyComputeIfReady();
        // The step may still be pending when the call returns, so the test waits until it has run
        // before it compares anything.
        ASSERT_TRUE(waitUntil([&m] { return !m.calculator.stepPending(); }, Patience));
        break;
    case Event::DependencyInvalidated:
        emit m.dependency->resultInvalidated(m.dependency->id());
        break;
    case Event::DependencyCompleted:
        emit m.dependency->resultCompleted(m.dependency->id());
        break;
    case Event::OwnChange:
        m.calculator.invalidateResult();
        break;
    case Event::Finished:
        m.calculator.finishNow();
        break;
    }
    deliverPosted();

    EXPECT_EQ(m.calculator.stateName(), QLatin1String(c.to));
    EXPECT_EQ(m.calculator.stepPending(), c.stepPending);
    EXPECT_EQ(m.dependency->computeRequests, c.dependencyAsked);
    EXPECT_EQ(completed.count(), c.completedAnnounced);
    EXPECT_EQ(invalidated.count(), c.invalidatedAnnounced);
    EXPECT_EQ(log.count(QtCriticalMsg), c.criticals);
    EXPECT_EQ(m.calculator.aborts, c.aborts);
    EXPECT_EQ(m.calculator.computations, c.computations);
    // Signals of both kinds have to carry the calculator's own id, even when a signal of the
    // dependency caused them.
    for (const QList<QVariant> &announcement : completed + invalidated)
        EXPECT_EQ(announcement.at(0).value<FullCurveId>(), m.calculator.id());
}

// Test names must be unique and made of letters, digits and underscores. State, event and
// dependency state together tell the rows apart, as in Invalid_Compute_dep0.
std::string caseName(const testing::TestParamInfo<TransitionCase> &info)
{
    static const char *const events[] = {"Compute", "Step", "DependencyInvalidated", "DependencyCompleted",
                                         "OwnChange", "Finished"};
    return std::string(info.param.from) + "_" + events[int(info.param.event)] + "_dep"
        + std::to_string(info.param.dependencyState);
}

using E = Event;
// Short names keep the table in columns. The texts are compared with stateName(), so they have to
// follow it letter by letter.
const char *const Inv = "Invalid";
const char *const Sch = "ScheduledForRecomputation";
const char *const Wait = "WaitingForDependencies";
const char *const Comp = "ActuallyComputing";
const char *const Done = "Complete";

// Some rules to read from the rows: an invalidation is announced just when a complete result is
// lost. A dependency that turns invalid aborts a running computation and is asked again, whereas
// the calculator's own change lets the computation run on. Finishing while scheduled for
// recomputation drops the result and leaves a new step pending. Finishing with no computation
// under way is logged as critical and changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculatorTransitions,
    testing::Values(
        // from, event, dependency, to, step pending, asked, completed, invalidated, criticals, aborts, computations
        TransitionCase {Inv, E::Compute, 0, Inv, true, 1, 0, 0, 0, 0, 0},
        TransitionCase {Inv, E::Step, 0, Wait, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Inv, E::Step, 2, Comp, false, 0, 0, 0, 0, 0, 1},
        TransitionCase {Inv, E::DependencyInvalidated, 0, Inv, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Inv, E::DependencyCompleted, 2, Inv, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Inv, E::OwnChange, 0, Inv, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Inv, E::Finished, 0, Inv, false, 0, 0, 0, 1, 0, 0},
        TransitionCase {Sch, E::Compute, 0, Sch, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Sch, E::Step, 0, Wait, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Sch, E::Step, 2, Comp, false, 0, 0, 0, 0, 0, 1},
        TransitionCase {Sch, E::DependencyInvalidated, 0, Sch, false, 1, 0, 0, 0, 0, 0},
        TransitionCase {Sch, E::DependencyCompleted, 2, Sch, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Sch, E::OwnChange, 2, Sch, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Sch, E::Finished, 2, Sch, true, 0, 0, 0, 0, 0, 0},
        TransitionCase {Wait, E::Compute, 0, Wait, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Wait, E::Step, 1, Wait, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Wait, E::Step, 2, Comp, false, 0, 0, 0, 0, 0, 1},
        TransitionCase {Wait, E::DependencyInvalidated, 0, Wait, false, 1, 0, 0, 0, 0, 0},
        TransitionCase {Wait, E::DependencyCompleted, 2, Wait, true, 0, 0, 0, 0, 0, 0},
        TransitionCase {Wait, E::OwnChange, 1, Wait, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Wait, E::Finished, 1, Wait, false, 0, 0, 0, 1, 0, 0},
        TransitionCase {Comp, E::Compute, 0, Comp, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Comp, E::Step, 2, Comp, false, 0, 0, 0, 0, 0, 1},
        TransitionCase {Comp, E::DependencyInvalidated, 0, Sch, false, 1, 0, 0, 0, 1, 0},
        TransitionCase {Comp, E::DependencyCompleted, 2, Comp, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Comp, E::OwnChange, 2, Sch, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Comp, E::Finished, 2, Done, false, 0, 1, 0, 0, 0, 0},
        TransitionCase {Done, E::Compute, 0, Done, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Done, E::Step, 2, Comp, false, 0, 0, 0, 0, 0, 1},
        TransitionCase {Done, E::DependencyInvalidated, 0, Inv, false, 0, 0, 1, 0, 0, 0},
        TransitionCase {Done, E::DependencyCompleted, 2, Done, false, 0, 0, 0, 0, 0, 0},
        TransitionCase {Done, E::OwnChange, 2, Inv, false, 0, 0, 1, 0, 0, 0},
        TransitionCase {Done, E::Finished, 2, Done, false, 0, 0, 0, 1, 0, 0}),
    caseName);

// The spy can be attached after construction and still see the announcement, because it is posted
// and not emitted by the constructor. The second delivery shows that it does not repeat.
TEST(CurveCalculatorBase, ANewCalculatorAnnouncesItsInvalidResultOnce)
{
    TestCalculator calculator;
    QSignalSpy invalidated(&calculator, &CurveCalculator::resultInvalidated);
    EXPECT_EQ(calculator.currentState(), 0);
    deliverPosted();
    deliverPosted();
    EXPECT_EQ(invalidated.count(), 1);
}

// The second request falls into the step that is already pending, and the third meets a complete
// result. Neither may start another computation.
TEST(CurveCalculatorBase, RequestsWithinOneStepLeadToOneComputation)
{
    TestCalculator calculator;
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    calculator.compute();
    calculator.compute();
    ASSERT_TRUE(completed.wait(Patience));
    EXPECT_EQ(calculator.currentState(), 2);
    calculator.compute();
    deliverPosted();
    EXPECT_EQ(calculator.computations, 1);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(calculator.stepPending());
}

TEST(CurveCalculatorBase, AChainCompletesInOrder)
{
    // a finishes on demand, which holds the chain at the point where b has to wait; b finishes by
    // itself as soon as it is started.
    auto a = std::make_shared<TestCalculator>(TestCalculator::OnDemand);
    TestCalculator b;
    b.addDependency(a);
    QStringList order;
    QObject::connect(a.get(), &CurveCalculator::resultCompleted, [&order] { order << "a"; });
    QObject::connect(&b, &CurveCalculator::resultCompleted, [&order] { order << "b"; });
    deliverPosted();

    b.compute();
    // a is still busy when b's step comes: b waits, and a's completion starts b again.
    ASSERT_TRUE(waitUntil([&] { return a->computations == 1 && !b.stepPending(); }, Patience));
    EXPECT_EQ(b.stateName(), QLatin1String("WaitingForDependencies"));
    EXPECT_EQ(b.computations, 0);
    a->finishNow();
    ASSERT_TRUE(waitUntil([&] { return b.currentState() == 2; }, Patience));
    deliverPosted();
    EXPECT_EQ(order, QStringList({"a", "b"}));
    EXPECT_EQ(b.computations, 1);
}

// While b computes, its dependency changes. b may not announce the result it was working on, since
// that rests on the old data; it has to compute again with the new data and announce that one
// alone.
TEST(CurveCalculatorBase, AnOvertakenComputationIsNeverAnnounced)
{
    auto a = std::make_shared<TestCalculator>();
    TestCalculator b(TestCalculator::OnDemand);
    b.addDependency(a);
    QSignalSpy completed(&b, &CurveCalculator::resultCompleted);
    b.compute();
    ASSERT_TRUE(waitUntil([&] { return b.computations == 1; }, Patience));

    a->invalidateResult();
    ASSERT_TRUE(waitUntil([&] { return b.stateName() == QLatin1String("ScheduledForRecomputation"); }, Patience));
    b.finishNow();
    // The overtaken result is dropped; the next computation starts once a is complete again.
    ASSERT_TRUE(waitUntil([&] { return b.computations == 2; }, Patience));
    // The invalidation made b ask its dependency again, so a has computed twice although the test
    // itself never called a->compute().
    EXPECT_EQ(a->computations, 2);
    EXPECT_EQ(completed.count(), 0);
    b.finishNow();
    ASSERT_TRUE(completed.wait(Patience));
    EXPECT_EQ(completed.count(), 1);
}

// A dependency that turns invalid after b was asked, before b's step, is asked again: b neither computes on the stale
// result nor waits for a computation that nobody started.
TEST(CurveCalculatorBase, ADependencyInvalidatedBeforeTheStepIsAskedAgain)
{
    auto a = std::make_shared<TestCalculator>();
    TestCalculator b;
    b.addDependency(a);
    QSignalSpy completed(&b, &CurveCalculator::resultCompleted);
    b.compute();
    ASSERT_TRUE(completed.wait(Patience));
    // Turns b alone invalid and leaves a complete, so the next request starts from a dependency
    // that looks ready.
    b.invalidateResult();
    deliverPosted();

    b.compute();
    ASSERT_TRUE(b.stepPending());
    // This falls between the request and the step, the gap the test is about. One computation each
    // from the first round plus one each now gives the counts of two below.
    a->invalidateResult();
    deliverPosted();
    ASSERT_TRUE(waitUntil([&] { return b.currentState() == 2; }, Patience)) << b.stateName().toStdString();
    EXPECT_EQ(a->computations, 2);
    EXPECT_EQ(b.computations, 2);
}

// An invalidation has to pass through b to reach c, which is not linked to a directly. It arrives
// in the order of the dependencies.
TEST(CurveCalculatorBase, InvalidationCascadesDownTheGraph)
{
    auto a = std::make_shared<TestCalculator>();
    auto b = std::make_shared<TestCalculator>();
    TestCalculator c;
    b->addDependency(a);
    c.addDependency(b);
    QSignalSpy done(&c, &CurveCalculator::resultCompleted);
    c.compute();
    ASSERT_TRUE(done.wait(Patience));
    deliverPosted();

    QStringList order;
    QObject::connect(a.get(), &CurveCalculator::resultInvalidated, [&order] { order << "a"; });
    QObject::connect(b.get(), &CurveCalculator::resultInvalidated, [&order] { order << "b"; });
    QObject::connect(&c, &CurveCalculator::resultInvalidated, [&order] { order << "c"; });
    a->invalidateResult();
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }, Patience));
    EXPECT_EQ(order, QStringList({"a", "b", "c"}));
    // Nobody has asked for a result since, so all three have to stay invalid: an invalidation
    // alone starts no computation.
    for (const CurveCalculator *calculator : {static_cast<CurveCalculator *>(a.get()),
                                              static_cast<CurveCalculator *>(b.get()),
                                              static_cast<CurveCalculator *>(&c)})
        EXPECT_EQ(calculator->currentState(), 0);
}

// A computation that throws still ends as complete, after one reset, and its dependants carry on
// instead of waiting forever. The log has to name the calculator by its id and give the
// exception's text.
TEST(CurveCalculatorBase, AFailedComputationCompletesEmptyAndLetsDependantsFinish)
{
    auto failing = std::make_shared<TestCalculator>(TestCalculator::Throwing, nullptr,
                                                    FullCurveId(Zub::PreFir, FullCurveId::Output, 3));
    TestCalculator dependant;
    dependant.addDependency(failing);
    QSignalSpy completed(&dependant, &CurveCalculator::resultCompleted);
    LogCapture log;
    dependant.compute();
    ASSERT_TRUE(completed.wait(Patience));
    EXPECT_EQ(failing->currentState(), 2);
    EXPECT_EQ(failing->resets, 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("FullCurveId(PreFir, Output, 3)")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("no curve today")));

    // The failure leaves the machine working: a new change computes again.
    failing->invalidateResult();
    // The dependant has to hear of the change first. As long as it counts as complete, it would
    // ignore the request that follows.
    ASSERT_TRUE(waitUntil([&] { return dependant.currentState() == 0; }, Patience));
    dependant.compute();
    ASSERT_TRUE(waitUntil([&] { return failing->computations == 2 && dependant.currentState() == 2; }, Patience));
}

// The calculator changes during its first computation, which then fails. The failure belongs to an
// overtaken run, so it must not be announced as a completion; a second run follows.
TEST(CurveCalculatorBase, AFailureAfterAnOvertakingChangeComputesAgain)
{
    TestCalculator calculator(TestCalculator::Throwing);
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    // The hook runs inside the computation, after the counter was raised. In the first run it
    // invalidates the calculator before the exception; in the second it switches to a normal
    // finish, so the one announcement comes from that run.
    calculator.onCompute = [&calculator] {
        if (calculator.computations == 1)
            calculator.invalidateResult();
        else
            calculator.finish = TestCalculator::AtOnce;
    };
    LogCapture log;
    calculator.compute();
    ASSERT_TRUE(completed.wait(Patience));
    EXPECT_EQ(calculator.computations, 2);
    EXPECT_EQ(completed.count(), 1);
}

// Loaded once and kept until the program ends, because presets get a pointer to it and must not
// outlive it.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

// interesting is the answer the calculator gives when asked whether a change matters; questions is
// how often it has to be asked. An address that does not match must be sorted out before the
// question.
struct WatchCase
{
    const char *name;
    QList<TreeItemAddress> watched;
    TreeItemAddress changed;
    bool interesting;
    int questions;
    bool invalidates;
};

class WatchedAddresses : public testing::TestWithParam<WatchCase>
{
};

// The calculator is completed first, since an invalidation is announced just for a complete
// result.
TEST_P(WatchedAddresses, DecideWhichChangesInvalidate)
{
    const WatchCase &c = GetParam();
    DevicePreset preset(&amplifier());
    TestCalculator calculator(TestCalculator::AtOnce, &preset);
    calculator.watchedAddresses = c.watched;
    calculator.interesting = c.interesting;
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    calculator.compute();
    ASSERT_TRUE(completed.wait(Patience));
    QSignalSpy invalidated(&calculator, &CurveCalculator::resultInvalidated);

    // Emitting the signal directly is enough, as the decision depends on the address and not on a
    // changed value.
    emit preset.valueChanged(c.changed);
    deliverPosted();
    EXPECT_EQ(calculator.interestQuestions, c.questions);
    EXPECT_EQ(invalidated.count(), c.invalidates ? 1 : 0);
    EXPECT_EQ(calculator.currentState(), c.invalidates ? 0 : 2);
}

const TreeItemAddress Output0 = outputAddress(0);
const TreeItemAddress Gain0 = outputAddress(0).child(TuvTags::Gain);

// A watched address covers itself and what lies below it, but not its parents, and an empty
// address covers the whole preset. In the case with three matching addresses the question still
// comes once, because the first match ends the search.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatchedAddresses,
    testing::Values(WatchCase {"the address itself", {Output0}, Output0, true, 1, true},
                    WatchCase {"below it", {Output0}, Gain0, true, 1, true},
                    WatchCase {"another output", {Output0}, outputAddress(1).child(TuvTags::Gain), true, 0, false},
                    WatchCase {"above it", {Gain0}, Output0, true, 0, false},
                    WatchCase {"first match only", {Output0, Gain0, TreeItemAddress()}, Gain0, true, 1, true},
                    WatchCase {"refused", {Output0}, Gain0, false, 1, false},
                    WatchCase {"empty matches all", {TreeItemAddress()}, deviceAddress(), true, 1, true},
                    WatchCase {"nothing watched", {}, Gain0, true, 0, false}));

// Both calculators watch everything, but just the dependency was given the preset. The change
// therefore reaches the second one as an invalidation of its dependency, and it is never asked
// about the address itself.
TEST(WatchedAddresses, ACalculatorWithoutPresetHearsOnlyItsDependencies)
{
    DevicePreset preset(&amplifier());
    auto dependency = std::make_shared<TestCalculator>(TestCalculator::AtOnce, &preset);
    dependency->watchedAddresses << TreeItemAddress();
    TestCalculator calculator;
    calculator.watchedAddresses << TreeItemAddress();
    calculator.addDependency(dependency);
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    calculator.compute();
    ASSERT_TRUE(completed.wait(Patience));
    emit preset.valueChanged(Gain0);
    ASSERT_TRUE(waitUntil([&] { return calculator.currentState() == 0; }, Patience));
    EXPECT_EQ(calculator.interestQuestions, 0);
    EXPECT_EQ(dependency->interestQuestions, 1);
}

} // namespace
