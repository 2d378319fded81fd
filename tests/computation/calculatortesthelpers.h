/*
 * Provides calculators that compute no curve, so a test can steer when they finish and count how
 * CurveCalculatorBase uses them. The base class calls the protected overrides; these raise public
 * counters or report completion through notifyComputationFinished. FakeDependency derives from
 * CurveCalculator directly and has no such cycle: its state is whatever the test assigns.
 */
#pragma once

// Calculators for the tests of the calculator graph: one that computes nothing but counts, finishing at once, on
// demand or by throwing, and a dependency whose state the test sets.

#include "computation/curvecalculatorbase.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <stdexcept>

class TestCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    // OnDemand leaves the computation open until finishNow is called; Throwing leaves
    // actuallyCompute by an exception, without reporting completion.
    enum Finish { AtOnce, OnDemand, Throwing };

    explicit TestCalculator(Finish finish = AtOnce, DevicePreset *preset = nullptr,
                            FullCurveId id = FullCurveId(Zub::Net, FullCurveId::Output, 0))
        : CurveCalculatorBase(id, preset)
        , finish(finish)
    {
    }

    QList<ResultFormat> supportedResultFormats() const override { return {RegularCurve}; }

    void finishNow() { notifyComputationFinished(); }
    // Looks for the timer among the calculator's QObject children, so the base class must have
    // created one.
    bool stepPending() const { return findChild<QTimer *>()->isActive(); }
    using CurveCalculatorBase::actuallyComputeIfReady;
    using CurveCalculatorBase::watchedAddresses;

    Finish finish;
    int computations = 0;
    int aborts = 0;
    int resets = 0;
    int interestQuestions = 0;
    bool interesting = true;
    std::function<void()> onCompute;

protected:
    void actuallyCompute() override
    {
        // Counted before anything can throw, so failed computations are included.
        ++computations;
        // Runs before finish is read, so the callback can still change how this computation ends.
        if (onCompute)
            onCompute();
        if (finish == Throwing)
            throw std::runtime_error("no curve today");
        if (finish == AtOnce)
            notifyComputationFinished();
    }
    void onComputationAborted() override { ++aborts; }
    bool isItemChangeInteresing(const TreeItemAddress &) override
    {
        ++interestQuestions;
        return interesting;
    }
    void resetResult() override { ++resets; }
};

class FakeDependency : public CurveCalculator
{
    Q_OBJECT
public:
    int currentState() const override { return state; }
    QList<ResultFormat> supportedResultFormats() const override { return {}; }
    FullCurveId id() const override { return FullCurveId(Zub::Measurement, FullCurveId::Output, 0); }
    // Only counts the request: state stays as it is and no signal is sent.
    void compute() override { ++computeRequests; }

    int state = 0;
    int computeRequests = 0;
};

// A calculator whose results the test sets; it completes as soon as it computes.
class StubCalculator : public CurveCalculatorBase
{
    Q_OBJECT
public:
    explicit StubCalculator(FullCurveId id = FullCurveId(Zub::Net, FullCurveId::Output, 0))
        : CurveCalculatorBase(id, nullptr)
    {
    }

    QList<ResultFormat> supportedResultFormats() const override { return {RegularCurve}; }
    QelAlgo::ComplexCurve result() const override { return regular; }
    QPair<QVector<std::complex<double>>, QVector<double>> irregularResult() const override { return irregular; }

    // Returned by result as it stands, with or without a computation, so set it before starting
    // what reads it.
    QelAlgo::ComplexCurve regular = emptyCurve();
    QPair<QVector<std::complex<double>>, QVector<double>> irregular;

protected:
    void actuallyCompute() override { notifyComputationFinished(); }
};
