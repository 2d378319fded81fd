#pragma once

#include "algo/audiosystem.h"
#include "system/prediction/fieldevaluator.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

// The field evaluator of a computation on the thread pool, built by the threads that need it: the first one sets it
// up, every thread that asks before it is ready fills parts of its frequencies, and all of them go on once every part
// is filled. Building works out every filter at every frequency, which over the whole grid is worth several threads
// and is no work for the main thread. Made on any thread; get may be called from many at once.
class SharedFieldEvaluator
{
public:
    SharedFieldEvaluator(const QelAlgo::AudioSystem &system, std::vector<double> omegas);
    ~SharedFieldEvaluator();
    SharedFieldEvaluator(const SharedFieldEvaluator &) = delete;
    SharedFieldEvaluator &operator=(const SharedFieldEvaluator &) = delete;

    // The evaluator, built when it is not yet. Throws what building throws, to every caller.
    const FieldEvaluator &get() const;
    const std::vector<double> &omegas() const { return m_omegas; }

    // Frequencies per part of the building.
    static constexpr std::size_t PartSize = 256;

private:
    const QelAlgo::AudioSystem m_system;
    const std::vector<double> m_omegas;
    mutable std::once_flag m_setUp;
    mutable std::unique_ptr<FieldEvaluator> m_evaluator;
    mutable std::size_t m_parts = 0;
    mutable std::atomic<std::size_t> m_nextPart {0};
    mutable std::atomic<bool> m_ready {false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_partsFilled;
    mutable std::size_t m_partsDone = 0; // guarded by m_mutex
    mutable std::exception_ptr m_error; // guarded by m_mutex
};
