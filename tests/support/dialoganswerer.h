#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers the modal message boxes and file dialogs that the code under test opens, and keeps what they said.
// A message box is answered by the button whose text is next in `buttons`, otherwise closed with Ok; a file dialog
// takes the next path of `files`, otherwise it is cancelled.
class DialogAnswerer : public QObject
{
public:
    struct Shown
    {
        QString title;
        QString text;
    };

    DialogAnswerer()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { answer(); });
        m_poll.start(1);
    }

    QStringList titles() const
    {
        QStringList result;
        for (const Shown &s : shown)
            result << s.title;
        return result;
    }

    QList<Shown> shown;
    QStringList buttons;
    QStringList files;
    // The directory each file dialog opened in.
    QStringList fileDialogStarts;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            shown.append({box->windowTitle(), box->text()});
            if (!buttons.isEmpty()) {
                const QString wanted = buttons.takeFirst();
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == wanted) {
                        button->click();
                        return;
                    }
                }
            }
            box->done(QMessageBox::Ok);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            shown.append({dialog->windowTitle(), QString()});
            fileDialogStarts.append(dialog->directory().absolutePath());
            if (files.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(files.takeFirst());
            // QFileDialog hides accept(), which takes the selected file over.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        }
    }

    QTimer m_poll;
};
