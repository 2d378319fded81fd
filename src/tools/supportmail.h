#pragma once

#include <QString>

class QFileInfo;

namespace QelTools {

// Opens the desktop's mail program with a new support mail; false when no program took it.
bool createMail(const QString &recipient, const QString &subject, const QString &body);
// Mails with attachments cannot be handed over through a mailto URL here; always false.
bool createMailWithAttachment(const QString &recipient, const QString &subject, const QString &body,
                              const QFileInfo &attachment);

} // namespace QelTools
