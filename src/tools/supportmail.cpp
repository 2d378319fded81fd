/*
 * Packs recipient, subject and body into one mailto URL and leaves the rest to the desktop.
 */
#include "supportmail.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace QelTools {

bool createMail(const QString &recipient, const QString &subject, const QString &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Decoded mode takes a percent sign in the address literally, not as the start of an escape.
    url.setPath(recipient, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), subject);
    query.addQueryItem(QStringLiteral("body"), body);
    url.setQuery(query);
    qDebug().noquote() << "Opening mailto-URL:" << url.toString() << "...";
    // True means only that the URL was handed over, not that a mail was sent.
    return QDesktopServices::openUrl(url);
}

bool createMailWithAttachment(const QString &recipient, const QString &subject, const QString &body,
                              const QFileInfo &attachment)
{
    Q_UNUSED(recipient)
    Q_UNUSED(subject)
    Q_UNUSED(body)
    Q_UNUSED(attachment)
    qDebug() << "createMailWithAttachment is currently only supported on windows systems.";
    return false;
}

} // namespace QelTools
