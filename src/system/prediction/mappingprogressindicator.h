#pragma once

#include "modelgui/plotcontrol.h"

#include <QList>

class QFutureWatcherBase;
class QProgressBar;

// One progress bar in the top-right corner of a plot canvas for all the computations it watches, shown while any of
// them runs. Watchers are not owned; a destroyed one leaves the list.
class MappingProgressIndicator : public PlotControl
{
    Q_OBJECT
public:
    explicit MappingProgressIndicator(QWidget *parent = nullptr);

    // Follows the watcher's start, end and progress; shows nothing by itself.
    void addWatcher(QFutureWatcherBase *watcher);
    // Sets the bar, then shows the indicator while a watched computation runs and hides it otherwise.
    void updateVisibility();
    // Sets the bar to the watched computations' combined percentage.
    void updateProgress();

    QProgressBar *progressBar() const { return m_progressBar; }
    int percentage() const;

protected:
    // Its layout sizes it when it is first shown: back into the corner.
    void resizeEvent(QResizeEvent *event) override;

private:
    QProgressBar *m_progressBar;
    QList<QFutureWatcherBase *> m_watchers;
};
