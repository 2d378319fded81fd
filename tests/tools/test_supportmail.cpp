/*
 * Checks that a support mail is handed to the desktop as a mailto URL, by catching the URL before
 * a mail program opens, and that the variant with an attachment reports failure and logs why.
 */
#include "tools/supportmail.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

class MailCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by its name as a string, so it must remain a slot with this
    // signature.
    void openUrl(const QUrl &url) { urls << url; }
};

TEST(SupportMail, HandsAMailtoUrlWithSubjectAndBodyToTheDesktop)
{
    MailCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "openUrl");
    LogCapture log;

    // Each of these characters could break an unescaped URL: & would start a new query item and #
    // the fragment.
    const QString body = QStringLiteral("Line one\nA & B = 100% #1 + \"quoted\"?");
    EXPECT_TRUE(QelTools::createMail(QStringLiteral("support@example.com"), QStringLiteral("Crash report"), body));
    // Unregistered before the assertion below can leave the test, as the handler must not outlive
    // the catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));

    ASSERT_EQ(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("support@example.com"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Crash report"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Opening mailto-URL: mailto:support@example.com")));
}

TEST(SupportMail, AttachmentsAreNotSupported)
{
    LogCapture log;
    EXPECT_FALSE(QelTools::createMailWithAttachment(QStringLiteral("a@b.c"), QStringLiteral("s"), QStringLiteral("b"),
                                                    QFileInfo(QStringLiteral("/tmp/x.zip"))));
    EXPECT_TRUE(log.contains(
        QtDebugMsg, QStringLiteral("createMailWithAttachment is currently only supported on windows systems.")));
}

} // namespace

#include "test_supportmail.moc"
