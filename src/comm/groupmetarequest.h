#pragma once

#include "comm/basicrequest.h"

#include <QList>
#include <QPointer>
#include <QSet>

// Stands for the requests of several devices that act as one: it finishes once every child request has
// finished, and fails with the reason of the first child that fails, after which the other children's outcomes
// are ignored. It sends nothing of its own and does not own its children, which delete themselves as every
// request does.
class GroupMetaRequest : public BasicRequest
{
    Q_OBJECT

public:
    // Null entries are left out. Without children there is nothing to wait for: the request then finishes on the
    // next turn of the event loop, so callers can still connect to it.
    explicit GroupMetaRequest(const QList<BasicRequest *> &requests);

    // Sends every child, in order. Children that were sent already are not sent again by callers of the group's
    // operations; they only connect to this request.
    void send() override;

    int nChildren() const { return m_children.size(); }
    int nFinished() const { return m_finished.size(); }

protected:
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) override;

private slots:
    void onChildFinished();
    void onChildFailed(BasicRequest::FailureReason reason);

private:
    void disconnectChildren();

    QList<QPointer<BasicRequest>> m_children;
    // Identity only: a finished child may already be gone.
    QSet<const QObject *> m_childSet;
    QSet<const QObject *> m_finished;
};
