#pragma once

#include <QCoreApplication>
#include <QEvent>

namespace TestSupport {

// Runs the deferred deletes (deleteLater) and other posted events queued so far.
inline void drainDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace TestSupport
