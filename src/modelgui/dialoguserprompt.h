#pragma once

#include "modelgui/userprompt.h"

// The prompt of the running application: the toolkit's own (not the desktop's) file dialog and message boxes, so
// that they look alike everywhere and show in screenshots.
class DialogUserPrompt : public UserPrompt
{
public:
    QString openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                         const QString &filter) override;
    void tell(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) override;
    bool ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
             const QString &acceptText, bool cancelIsDefault) override;
    QMessageBox::StandardButton choose(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                       const QString &text, const Buttons &buttons,
                                       QMessageBox::StandardButton defaultButton) override;
    int run(QDialog *dialog) override;
};
