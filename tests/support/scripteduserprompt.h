#pragma once

#include "modelgui/userprompt.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

// Answers the prompts of the code under test from a script and keeps what was asked, while it lives: it installs
// itself as the current prompt and gives the previous one back when destroyed.
class ScriptedUserPrompt : public UserPrompt
{
public:
    enum Kind { File, Tell, Ask, Dialog, Choose };

    struct Shown
    {
        Kind kind = File;
        QWidget *parent = nullptr;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString acceptText;
        bool cancelIsDefault = false;
        QString startPath; // where a file dialog starts
        QString filter;
        QStringList buttons; // the texts of a choice's buttons; a standard button without own text as its number
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton; // a choice's button that Return clicks
    };

    ScriptedUserPrompt()
        : m_previous(UserPrompt::install(this))
    {
    }
    ~ScriptedUserPrompt() override { UserPrompt::install(m_previous); }
    ScriptedUserPrompt(const ScriptedUserPrompt &) = delete;
    ScriptedUserPrompt &operator=(const ScriptedUserPrompt &) = delete;

    QString openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                         const QString &filter) override
    {
        Shown &s = record(File, parent, caption);
        s.startPath = startPath;
        s.filter = filter;
        wait(s);
        return files.isEmpty() ? QString() : files.takeFirst();
    }

    void tell(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) override
    {
        Shown &s = record(Tell, parent, title);
        s.text = text;
        s.icon = icon;
    }

    bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
             const QString &acceptText, bool cancelIsDefault) override
    {
        Shown &s = record(Ask, parent, title);
        s.text = text;
        s.icon = icon;
        s.acceptText = acceptText;
        s.cancelIsDefault = cancelIsDefault;
        wait(s);
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QMessageBox::StandardButton choose(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                       const QString &text, const Buttons &buttons,
                                       QMessageBox::StandardButton defaultButton) override
    {
        Shown &s = record(Choose, parent, title);
        s.text = text;
        s.icon = icon;
        s.defaultButton = defaultButton;
        for (const auto &button : buttons)
            s.buttons << (button.second.isEmpty() ? QString::number(int(button.first)) : button.second);
        wait(s);
        return choices.isEmpty() ? QMessageBox::NoButton : choices.takeFirst();
    }

    int run(QDialog *dialog) override
    {
        record(Dialog, dialog->parentWidget(), dialog->windowTitle());
        return dialogs ? dialogs(dialog) : int(QDialog::Rejected);
    }

    QList<Shown> of(Kind kind) const
    {
        QList<Shown> result;
        for (const Shown &s : shown) {
            if (s.kind == kind)
                result << s;
        }
        return result;
    }

    // Answers of the file dialogs in turn; a file dialog without one is cancelled.
    QStringList files;
    // Answers of the questions in turn; a question without one is refused.
    QList<bool> answers;
    // Buttons clicked in the choices in turn; a choice without one is closed.
    QList<QMessageBox::StandardButton> choices;
    // Handles the dialogs that run() is given (their result); without it they are rejected.
    std::function<int(QDialog *dialog)> dialogs;
    // Acts while a prompt is open, before it is answered: what happens meanwhile (a device goes, another comes).
    std::function<void(const Shown &prompt)> meanwhile;
    QList<Shown> shown;

private:
    // A copy: what happens meanwhile may open prompts of its own.
    void wait(const Shown &prompt)
    {
        if (meanwhile)
            meanwhile(Shown(prompt));
    }

    Shown &record(Kind kind, QWidget *parent, const QString &title)
    {
        Shown s;
        s.kind = kind;
        s.parent = parent;
        s.title = title;
        shown.append(s);
        return shown.last();
    }

    UserPrompt *m_previous;
};
