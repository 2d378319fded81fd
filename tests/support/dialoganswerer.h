#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the modal message boxes and file dialogs that the code under test opens, and keeps what they said.
// A message box is answered by the button whose text is next in `buttons`, otherwise closed with Ok; a file dialog
// takes the next path of `files`, otherwise it is cancelled. Any other modal window is kept once and handed to
// `otherModals` on every look until it has gone.
class DialogAnswerer : public QObject
{
public:
    struct Shown
    {
        QString title;
        QString text;
        // The class of the window, the icon and the button texts of a message box.
        QString kind;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList boxButtons;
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
    QStringList kinds() const
    {
        QStringList result;
        for (const Shown &s : shown)
            result << s.kind;
        return result;
    }

    QList<Shown> shown;
    QStringList buttons;
    QStringList files;
    // The directory each file dialog opened in, and the file it proposed.
    QStringList fileDialogStarts;
    QStringList fileDialogProposals;
    std::function<void(QWidget *modal)> otherModals;
    // Acts while a message box is open, before it is answered.
    std::function<void(QMessageBox *box)> beforeAnswer;
    // Acts while a message box is open, before it is recorded and answered: false leaves the box open until the next
    // look.
    std::function<bool(QMessageBox *box)> beforeBoxAnswer;
    // Acts while a file dialog is open, before it is answered: false leaves the dialog open until the next look.
    std::function<bool(QFileDialog *dialog)> beforeFileAnswer;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (beforeBoxAnswer && !beforeBoxAnswer(box))
                return;
            QStringList texts;
            for (QAbstractButton *button : box->buttons())
                texts << button->text();
            shown.append({box->windowTitle(), box->text(), QStringLiteral("QMessageBox"), box->icon(), texts});
            if (beforeAnswer)
                beforeAnswer(box);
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
            if (beforeFileAnswer && !beforeFileAnswer(dialog))
                return;
            shown.append({dialog->windowTitle(), QString(), QStringLiteral("QFileDialog"), QMessageBox::NoIcon, {}});
            fileDialogStarts.append(dialog->directory().absolutePath());
            fileDialogProposals.append(dialog->selectedFiles().value(0));
            if (files.isEmpty()) {
                dialog->reject();
                return;
            }
            const QString file = files.takeFirst();
            // A path into a folder that does not exist is typed, as a user would: selectFile takes such a path as
            // one below the folder the dialog shows.
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (edit && QFileInfo(file).isAbsolute() && !QFileInfo(QFileInfo(file).absolutePath()).isDir())
                edit->setText(file);
            else
                dialog->selectFile(file);
            // QFileDialog hides accept(), which takes the selected file over.
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        } else if (modal && modal->isVisible()) {
            if (modal != m_other) {
                m_other = modal;
                shown.append({modal->windowTitle(), QString(), QString::fromLatin1(modal->metaObject()->className()),
                              QMessageBox::NoIcon, {}});
            }
            if (otherModals)
                otherModals(modal);
        }
    }

    QTimer m_poll;
    QPointer<QWidget> m_other;
};
