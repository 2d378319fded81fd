/*
 * Stands in as the installed user prompt for as long as it lives, then puts the previous one back.
 */
#include "preselectedfileprompt.h"

PreselectedFilePrompt::PreselectedFilePrompt(const QStringList &files)
    : m_files(files)
    , m_previous(UserPrompt::install(this))
{
}

PreselectedFilePrompt::~PreselectedFilePrompt()
{
    UserPrompt::install(m_previous);
}

QString PreselectedFilePrompt::openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                            const QString &filter)
{
    // Given "a" and "-", the first call returns "a"; the second and later ones show the dialog.
    const QString file = m_files.isEmpty() ? QStringLiteral("-") : m_files.takeFirst();
    return file == QLatin1String("-") ? DialogUserPrompt::openFileName(parent, caption, startPath, filter) : file;
}
