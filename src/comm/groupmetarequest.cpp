/*
 * Ties several requests into one outcome by listening to their finished and failed signals. The
 * constructor connects to each distinct child, send() starts them, and finished children are
 * collected in a set until it equals the set of all children. The first failure cuts the
 * connections before the group reports its own.
 */
#include "comm/groupmetarequest.h"

#include <QTimer>

GroupMetaRequest::GroupMetaRequest(const QList<BasicRequest *> &requests)
    : BasicRequest(nullptr)
{
    for (BasicRequest *request : requests) {
        // A duplicate would be sent twice although the sets count it once.
        if (!request || m_childSet.contains(request))
            continue;
        m_children.append(request);
        m_childSet.insert(request);
        connect(request, &BasicRequest::finished, this, &GroupMetaRequest::onChildFinished);
        connect(request, &BasicRequest::failed, this, &GroupMetaRequest::onChildFailed);
    }
    if (m_children.isEmpty())
        QTimer::singleShot(0, this, [this] { finish(); });
}

void GroupMetaRequest::send()
{
    // A copy: a child that fails at once makes this request disconnect from the others while the loop runs.
    const QList<QPointer<BasicRequest>> children = m_children;
    for (const QPointer<BasicRequest> &child : children) {
        if (child)
            child->send();
    }
}

void GroupMetaRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &) { }

void GroupMetaRequest::onChildFinished()
{
    const QObject *child = sender();
    if (!m_childSet.contains(child))
        return;
    m_finished.insert(child);
    if (m_finished == m_childSet)
        finish();
}

void GroupMetaRequest::onChildFailed(BasicRequest::FailureReason reason)
{
    // Disconnecting first keeps a later child's outcome from ending the group again.
    disconnectChildren();
    fail(reason);
}

void GroupMetaRequest::disconnectChildren()
{
    for (const QPointer<BasicRequest> &child : qAsConst(m_children)) {
        if (child)
            disconnect(child, nullptr, this, nullptr);
    }
}
