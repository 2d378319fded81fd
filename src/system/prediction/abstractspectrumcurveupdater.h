#pragma once

#include <QObject>

class QTimer;

// Keeps one curve of the spectrum plot current: update() drops the computation in flight and restarts a short
// single-shot timer, so a burst of changes (an object dragged) leads to one computation after the burst. Owned by
// the plot's map through a shared pointer; lives in the main thread.
class AbstractSpectrumCurveUpdater : public QObject
{
    Q_OBJECT
public:
    explicit AbstractSpectrumCurveUpdater(int intervalMs);
    ~AbstractSpectrumCurveUpdater() override;

    void update();

    QTimer *timer() const { return m_timer; }

protected:
    virtual void cancelComputation() = 0;
    virtual void actuallyUpdate() = 0;

private:
    QTimer *m_timer;
};
