#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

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

} // namespace TestSupport
