/*
 * Captures form a stack: the installed handler appends to the newest one, and a destructor puts
 * back the handler and the capture found at construction. They must therefore end in reverse order
 * of their creation. Messages may come from several threads, so one mutex guards the stack and
 * another the entries of a capture.
 */
#include "logcapture.h"

#include <QMutexLocker>

namespace {
LogCapture *g_current = nullptr;
QMutex g_installMutex;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_installMutex);
    m_outer = g_current;
    g_current = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&g_installMutex);
    qInstallMessageHandler(m_previous);
    g_current = m_outer;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *self = nullptr;
    {
        QMutexLocker lock(&g_installMutex);
        self = g_current;
    }
    // A fatal message is forwarded without being recorded, so it never shows up in entries().
    if (type == QtFatalMsg || !self) {
        if (self && self->m_previous)
            self->m_previous(type, context, message);
        else
            qt_message_output(type, context, message);
        return;
    }
    QMutexLocker lock(&self->m_mutex);
    self->m_entries.append({type, message});
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    // The lock is held just for the copy; the queries below walk that snapshot and miss what is
    // logged meanwhile.
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList LogCapture::texts() const
{
    QStringList result;
    for (const Entry &e : entries())
        result << e.text;
    return result;
}

bool LogCapture::contains(const QString &text) const
{
    for (const Entry &e : entries()) {
        if (e.text.contains(text))
            return true;
    }
    return false;
}

bool LogCapture::contains(QtMsgType type, const QString &text) const
{
    for (const Entry &e : entries()) {
        if (e.type == type && e.text.contains(text))
            return true;
    }
    return false;
}

int LogCapture::count(QtMsgType type) const
{
    int n = 0;
    for (const Entry &e : entries()) {
        if (e.type == type)
            ++n;
    }
    return n;
}

void LogCapture::clear()
{
    // Capturing goes on afterwards, so later counts start from zero.
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
