#pragma once

#include <QSemaphore>
#include <QThreadPool>

// Holds every thread of the global pool, so that a FIR design cannot run until the holder lets go; it lets go at the
// latest when it ends, and waits until the pool is idle, so that no held task outlives it.
class HeldPool
{
public:
    HeldPool()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    ~HeldPool() { letGo(); }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    void letGo()
    {
        if (m_threads == 0)
            return;
        m_gate.release(m_threads);
        m_threads = 0;
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    QSemaphore m_gate;
    int m_threads;
};
