#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>

namespace TestSupport {

// The text a label shows: rich text as rendered, plain text as it is.
inline QString shownText(const QString &text, Qt::TextFormat format = Qt::AutoText)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString shownText(const QLabel *label)
{
    return shownText(label->text(), label->textFormat());
}

// The text a button, menu entry, tab or group box title shows of its text: "&&" as "&", any other "&" taken as the
// mark of the shortcut letter after it.
inline QString shownMnemonicText(const QString &text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        shown += text.at(i);
    }
    return shown;
}

// The title a window shows of its title text: the toolkit takes "[*]" for the place of its unsaved-changes mark.
inline QString shownWindowTitle(const QString &title)
{
    QWidget window;
    window.setWindowTitle(title);
    window.winId();
    return window.windowHandle() ? window.windowHandle()->title() : QString();
}

} // namespace TestSupport
