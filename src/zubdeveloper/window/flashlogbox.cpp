/*
 * Runs one flash of the open project and follows it through signals of the preset manager. Output
 * is appended to the log as it arrives, and the single button first asks for an abort, then closes
 * the dialog. The switch between the two happens in allowClosing(), which sets the flag that
 * reject() and closeEvent() test. Cancelling therefore does not end the dialog by itself: it stays
 * until the manager reports the end of the run.
 */
#include "zubdeveloper/window/flashlogbox.h"

#include "zubdeveloper/project/flashprogrammer.h"
#include "zubdeveloper/project/presetmanager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

FlashLogBox::FlashLogBox(PresetManager *presetManager, QWidget *parent)
    : QDialog(parent)
    , m_presetManager(presetManager)
    , m_log(new QPlainTextEdit(this))
    , m_button(new QPushButton(tr("Cancel"), this))
{
    m_log->setMinimumSize(470, 250);
    m_log->setReadOnly(true);
    // While the programmer writes, Return (pressed to dismiss what looks like a message) must not be taken for Cancel:
    // the module would be left half written. The button becomes the default once it closes the dialog.
    m_button->setAutoDefault(false);
    // With CustomizeWindowHint the window gets only the decorations listed here, and a close
    // button is not among them.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setWindowTitle(tr("Flashing Device ..."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &FlashLogBox::cancelRequested);
    connect(presetManager, &PresetManager::logOutputAvailable, this, &FlashLogBox::appendToLog);
    connect(presetManager, &PresetManager::flashProjectFinished, this, &FlashLogBox::allowClosing);
    connect(this, &FlashLogBox::cancelRequested, presetManager, &PresetManager::abortFlashProject);
}

void FlashLogBox::appendToLog(const QString &text)
{
    // The text goes in at the cursor, which the user can move by clicking even in a read-only
    // view. Inserting, unlike appending, starts no new paragraph, so output that arrives in pieces
    // of a line stays together.
    m_log->moveCursor(QTextCursor::End);
    m_log->insertPlainText(text);
}

// The programmer's own results for failure and abort are told apart first, then 0 for success; any
// other value is shown as an exit code in hexadecimal. It is padded to 8 places: 0x1f becomes six
// blanks and 1f.
void FlashLogBox::allowClosing(int errorCode)
{
    qDebug() << "Flash finished:" << QString::number(errorCode, 16);
    QString line;
    if (errorCode == FlashProgrammer::Failed)
        line = tr("<b>Failed to flash device.");
    else if (errorCode == FlashProgrammer::Aborted)
        line = tr("<b>Flashing was cancelled.</b>");
    else if (errorCode == 0)
        line = tr("<b>Flash finished successfully.</b>");
    else
        line = tr("<b>Flash exited with error code %1.</b><br/><p>NOTE: This dialogue is used for flashing DSP modules "
                  "<i>without built-in USB connector</i>. To upload a project onto a device <i>with built-in USB "
                  "connector</i>, please use the option <b>Upload Designer Project</b> in the Device Menu inside "
                  "the %2 Manager window.</p>")
                   // Rich text would collapse the blanks that right-align the code.
                   .arg(QStringLiteral("%1").arg(errorCode, 8, 16, QLatin1Char(' ')).replace(QLatin1Char(' '),
                                                                                         QStringLiteral("&nbsp;")))
                   .arg(QCoreApplication::applicationName());
    m_log->appendHtml(line);
    // Has to be set before the button can close the dialog, since close() ends up in closeEvent()
    // and reject(), which refuse without it.
    m_finished = true;
    // Removes the connection to cancelRequested, or a click on Close would also ask the manager to
    // abort.
    disconnect(m_button, nullptr, this, nullptr);
    connect(m_button, &QPushButton::clicked, this, &FlashLogBox::close);
    m_button->setText(tr("Close"));
    m_button->setAutoDefault(true);
    m_button->setDefault(true);
}

int FlashLogBox::exec()
{
    // The signals were connected in the constructor, so output or an end reported before the
    // dialog's own event loop starts is not lost.
    m_presetManager->flashProject();
    return QDialog::exec();
}

void FlashLogBox::reject()
{
    if (m_finished)
        QDialog::reject();
}

void FlashLogBox::closeEvent(QCloseEvent *event)
{
    if (m_finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
