/*
 * Builds one evaluator with its callers' help: one sets it up, then each draws part numbers from
 * an atomic counter until none is left and waits for the rest.
 */
#include "system/prediction/sharedfieldevaluator.h"

SharedFieldEvaluator::SharedFieldEvaluator(const QelAlgo::AudioSystem &system, std::vector<double> omegas)
    : m_system(system)
    , m_omegas(std::move(omegas))
{
}

SharedFieldEvaluator::~SharedFieldEvaluator() = default;

const FieldEvaluator &SharedFieldEvaluator::get() const
{
    if (m_ready.load(std::memory_order_acquire))
        return *m_evaluator;
    // A set-up that throws is tried again by the next caller.
    std::call_once(m_setUp, [this] {
        m_evaluator = std::make_unique<FieldEvaluator>(m_system, m_omegas, VectorUnit::Avx512,
                                                       FieldEvaluator::Coefficients::Later);
        // 600 frequencies make (600 + 255) / 256 = 3 parts; none make 0, and the wait below passes
        // at once.
        m_parts = (m_omegas.size() + PartSize - 1) / PartSize;
    });
    for (;;) {
        const std::size_t part = m_nextPart.fetch_add(1);
        if (part >= m_parts)
            break;
        std::exception_ptr error;
        try {
            m_evaluator->fillCoefficients(part * PartSize, PartSize);
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (error && !m_error)
            m_error = error;
        // A failed part counts as done too, or the waiting threads would never wake.
        if (++m_partsDone == m_parts)
            m_partsFilled.notify_all();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_partsFilled.wait(lock, [this] { return m_partsDone == m_parts; });
    // After an error m_ready stays false, so later callers end here too.
    if (m_error)
        std::rethrow_exception(m_error);
    // Pairs with the acquire load above: whoever reads true also sees the filled coefficients.
    m_ready.store(true, std::memory_order_release);
    return *m_evaluator;
}
