/*
 * Shows one progress bar for any number of running computations. Each watcher passed to addWatcher
 * drives it through its signals: progress changes move the bar, while start, finish and
 * destruction can also show or hide it. The value is the mean over all registered watchers,
 * finished ones included, until they are destroyed.
 */
#include "system/prediction/mappingprogressindicator.h"

#include <QCoreApplication>
#include <QFutureWatcherBase>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

MappingProgressIndicator::MappingProgressIndicator(QWidget *parent)
    : PlotControl(TopRight, parent)
    , m_progressBar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("MappingProgressIndicator"));
    setWindowTitle(QCoreApplication::translate("MappingProgressIndicator", "Form"));
    resize(279, 46);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setMinimumSize(150, 28);
    m_progressBar->setMaximumSize(16777215, 28);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    layout->addWidget(m_progressBar);
    // With no watchers yet, this hides the indicator from the start.
    updateVisibility();
}

void MappingProgressIndicator::resizeEvent(QResizeEvent *event)
{
    PlotControl::resizeEvent(event);
    // A new size calls for a new position, so this follows the base class's handling.
    updateCoordinate();
}

// The watcher is not owned. It stays in the list after finishing, so it can run again without
// being added again.
void MappingProgressIndicator::addWatcher(QFutureWatcherBase *watcher)
{
    m_watchers.append(watcher);
    connect(watcher, &QObject::destroyed, this, [this, watcher] {
        // By now only the QObject part of the watcher is left, so its pointer serves for
        // comparison and must not be used to call it.
        m_watchers.removeAll(watcher);
        // A watcher deleted while it ran reports no finish: without another one running the bar would stay.
        if (!isHidden() && std::none_of(m_watchers.cbegin(), m_watchers.cend(), [](const QFutureWatcherBase *w) {
                return w->isRunning();
            }))
            updateVisibility();
    });
    connect(watcher, &QFutureWatcherBase::started, this, &MappingProgressIndicator::updateVisibility);
    connect(watcher, &QFutureWatcherBase::finished, this, &MappingProgressIndicator::updateVisibility);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, &MappingProgressIndicator::updateProgress);
}

int MappingProgressIndicator::percentage() const
{
    if (m_watchers.isEmpty())
        return 0;
    const double n = m_watchers.size();
    double sum = 0.0;
    for (const QFutureWatcherBase *watcher : m_watchers) {
        // A range of 0 would divide by zero. With one watcher at 50 of 100 and another running
        // without a range, the sum is 0.25 and the bar shows 25.
        const int range = watcher->progressMaximum() - watcher->progressMinimum();
        // A computation that reports no progress counts as nothing done until it has finished, so that it cannot
        // freeze the bar.
        const double done = range != 0 ? watcher->progressValue() / double(range) : (watcher->isFinished() ? 1.0 : 0.0);
        sum += done / n;
    }
    // Cut off, not rounded, so 0.996 shows 99 and not a premature 100.
    return int(std::trunc(sum * 100.0));
}

void MappingProgressIndicator::updateVisibility()
{
    // The value is set first, so the bar does not appear with an old one.
    updateProgress();
    bool running = false;
    for (const QFutureWatcherBase *watcher : m_watchers)
        running = running || watcher->isRunning();
    setVisible(running);
}

void MappingProgressIndicator::updateProgress()
{
    m_progressBar->setValue(percentage());
}
