#pragma once

// The timing of an EQ graph's main curve beside a python peer that computed the same curve (bench/peers/).

#include "editorwidgets/eqgui.h"
#include "modelgui/curveplotcurve.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

// Recomputes the graph's main curve in the benchmark loop. With the peer's answer ("us", its microseconds per curve,
// and "db", its curve) the counters give the peer's time, the ratio of ours to it, and the largest difference between
// the two curves, which shows that both did the same work.
inline void timeEqCurveBesidePeer(benchmark::State &state, EqGui &gui, const QJsonObject &peer)
{
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        gui.updateMainCurve();
    const double oursUs = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());

    const double peerUs = peer.value(QStringLiteral("us")).toDouble(-1);
    if (peerUs <= 0)
        return;
    state.counters["scipy_us"] = peerUs;
    state.counters["ratio_to_scipy"] = oursUs / peerUs;
    const QJsonArray db = peer.value(QStringLiteral("db")).toArray();
    const CurvePlotCurve *curve = gui.mainCurve();
    double difference = db.size() == int(curve->dataSize()) ? 0.0 : INFINITY;
    for (int i = 0; i < db.size() && i < int(curve->dataSize()); ++i)
        difference = std::max(difference, std::abs(db[i].toDouble() - curve->sample(std::size_t(i)).y()));
    state.counters["max_diff_db"] = difference;
}
