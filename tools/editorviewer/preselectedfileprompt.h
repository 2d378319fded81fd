#pragma once

#include "modelgui/dialoguserprompt.h"

#include <QStringList>

// The application's dialogs, except that the first file dialogs are answered by the given files ("-": the file
// dialog itself): the viewer opens an import on a file named on its command line.
class PreselectedFilePrompt : public DialogUserPrompt
{
public:
    explicit PreselectedFilePrompt(const QStringList &files);
    ~PreselectedFilePrompt() override;

    QString openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                         const QString &filter) override;

private:
    QStringList m_files;
    UserPrompt *m_previous;
};
