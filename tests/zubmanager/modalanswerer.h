#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the modal windows a flow under test opens, one after the other: message boxes by the button of a given
// text (the default button when none is given), any other modal window by the test's handler, which is called
// on every look until the window has gone. Keeps what it met, in order.
class ModalAnswerer : public QObject
{
public:
    struct Met
    {
        QString kind; // the class name
        QString title;
        QString text; // message boxes only
        QStringList buttons; // message boxes only
    };
    using Handler = std::function<void(QWidget *modal)>;

    ModalAnswerer()
    {
        connect(&m_poll, &QTimer::timeout, this, &ModalAnswerer::look);
        m_poll.start(2);
    }

    // The text of the message-box button to click; empty: the default button.
    QString boxAnswer;
    Handler handler;
    QList<Met> met;

    QStringList kinds() const
    {
        QStringList result;
        for (const Met &m : met)
            result << m.kind;
        return result;
    }

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (modal != m_current) {
            m_current = modal;
            Met entry {QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(), {}, {}};
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                entry.text = box->text();
                for (QAbstractButton *button : box->buttons())
                    entry.buttons << button->text();
            }
            met.append(entry);
        }
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QAbstractButton *choice = box->defaultButton();
            for (QAbstractButton *button : box->buttons()) {
                if (!boxAnswer.isEmpty() && button->text() == boxAnswer)
                    choice = button;
            }
            if (choice)
                choice->click();
            else
                box->done(QMessageBox::Ok);
            return;
        }
        if (handler)
            handler(modal);
    }

    QTimer m_poll;
    QPointer<QWidget> m_current;
};
