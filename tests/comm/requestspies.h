/*
 * Counts a request's signals from construction on, so it must exist before the signal a test
 * expects.
 */
#pragma once

#include "comm/basicrequest.h"

#include <QSignalSpy>

// The three outcome signals of one request.
struct RequestSpies
{
    explicit RequestSpies(BasicRequest *request)
        : finished(request, &BasicRequest::finished)
        , failed(request, &BasicRequest::failed)
        , progressed(request, &BasicRequest::progressed)
    {
    }

    // Needs a recorded failure at i, so assert failed.count() first.
    BasicRequest::FailureReason reason(int i = 0) const
    {
        return failed.at(i).at(0).value<BasicRequest::FailureReason>();
    }
    int outcomes() const { return finished.count() + failed.count(); }

    QSignalSpy finished;
    QSignalSpy failed;
    QSignalSpy progressed;
};
