/*
 * Delays recomputation until changes pause: update() first has the subclass cancel its running
 * work, then restarts the timer, whose timeout calls the subclass's actuallyUpdate().
 */
#include "system/prediction/abstractspectrumcurveupdater.h"

#include <QTimer>

AbstractSpectrumCurveUpdater::AbstractSpectrumCurveUpdater(int intervalMs)
    : m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { actuallyUpdate(); });
}

AbstractSpectrumCurveUpdater::~AbstractSpectrumCurveUpdater()
{
    m_timer->stop();
}

void AbstractSpectrumCurveUpdater::update()
{
    cancelComputation();
    m_timer->start();
}
