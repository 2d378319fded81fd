#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Records every message logged through qDebug/qInfo/qWarning/qCritical while it lives.
// Fatal messages are passed on to the previous handler, so death tests still see them.
class LogCapture
{
public:
    struct Entry {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Entry> entries() const;
    QStringList texts() const;
    // Whether some message of the given type (any type when omitted) contains the text.
    bool contains(const QString &text) const;
    bool contains(QtMsgType type, const QString &text) const;
    int count(QtMsgType type) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
    LogCapture *m_outer = nullptr;
};
