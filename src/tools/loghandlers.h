#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

class QMessageLogContext;

namespace QelTools {

// The level tag of a message type ("[Warning]" ...); empty for types we do not know.
QString logLevelTag(QtMsgType type);

// One log line: time (file lines only), level tag, source file name and message, each field padded but never cut.
QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message, bool withTime);

// Today's date as the log lines' times count it; safe while other threads log.
QDate currentLogDate();

// Message handlers for qInstallMessageHandler. Both write every message and abort after a fatal one.
void log2File(QtMsgType type, const QMessageLogContext &context, const QString &message);
void log2Console(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace QelTools
