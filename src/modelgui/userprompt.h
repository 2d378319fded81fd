#pragma once

#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QString>

class QDialog;
class QWidget;

// The file dialogs, message boxes and questions with which a command asks the user, so that tests can choose the
// files and the answers. Commands ask the current prompt; the application's is DialogUserPrompt.
class UserPrompt
{
public:
    virtual ~UserPrompt();

    // One existing file, empty when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                 const QString &filter)
        = 0;
    // A modal box with the icon and a single OK button; returns when it was closed.
    virtual void tell(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) = 0;
    // A modal question with an own button in the accept role and Cancel; true exactly when the own button was
    // clicked (closing the box refuses).
    virtual bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                     const QString &acceptText, bool cancelIsDefault = false)
        = 0;
    // A modal box with the standard buttons, each under its text (an empty text keeps the standard one), in the
    // order given; the button clicked, NoButton when the box was closed without one.
    using Buttons = QList<QPair<QMessageBox::StandardButton, QString>>;
    virtual QMessageBox::StandardButton choose(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                               const QString &text, const Buttons &buttons,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
        = 0;
    // Runs a dialog of the command modally and returns its result.
    virtual int run(QDialog *dialog) = 0;

    // The prompt that commands use: the installed one, else the application's dialogs.
    static UserPrompt &current();
    // Makes the prompt current (none: the application's dialogs again) and returns the one it replaces.
    static UserPrompt *install(UserPrompt *prompt);
};
