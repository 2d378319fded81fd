/*
 * Puts questions, messages and file choices to the user through modal toolkit dialogs. Each method
 * builds its dialog, blocks in a nested event loop until the user is done, and returns the
 * outcome. The boxes live on the stack, so nothing of them outlasts the call.
 */
#include "modelgui/dialoguserprompt.h"

#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QPushButton>

QString DialogUserPrompt::openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                       const QString &filter)
{
    // Titles name devices and files: a "[*]" in them is text, which the toolkit would drop as the place of its
    // unsaved-changes mark.
    return QFileDialog::getOpenFileName(parent, QelGui::literalInWindowTitle(caption),
                                        SaveFileDialog::openStart(startPath), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

void DialogUserPrompt::tell(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, QelGui::literalInWindowTitle(title), text, QMessageBox::Ok, parent);
    box.exec();
}

bool DialogUserPrompt::ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                           const QString &acceptText, bool cancelIsDefault)
{
    // Starts without standard buttons, so that the only choices are the two added below.
    QMessageBox box(icon, QelGui::literalInWindowTitle(title), text, QMessageBox::NoButton, parent);
    QPushButton *own = box.addButton(acceptText, QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    if (cancelIsDefault)
        box.setDefaultButton(cancel);
    box.exec();
    // Comparing with the accepting button makes Escape or closing the box count as a refusal,
    // since both resolve to Cancel.
    return box.clickedButton() == own;
}

QMessageBox::StandardButton DialogUserPrompt::choose(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                     const QString &text, const Buttons &buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QelGui::literalInWindowTitle(title), text, QMessageBox::NoButton, parent);
    for (const auto &button : buttons) {
        QPushButton *added = box.addButton(button.first);
        // An empty text keeps the toolkit's own label for that standard button.
        if (!button.second.isEmpty())
            added->setText(button.second);
    }
    // Must follow the loop: a standard button can become the default only once the box has it.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    box.exec();
    return box.standardButton(box.clickedButton());
}

int DialogUserPrompt::run(QDialog *dialog)
{
    return dialog->exec();
}
