#pragma once

#include <QDialog>

class PresetManager;
class QPlainTextEdit;
class QPushButton;

// Flashes the open project into a DSP module without USB connector and shows the programmer's output. While the
// run goes on the dialog cannot be closed, only cancelled; the end is reported in one line, and then "Close" ends it.
class FlashLogBox : public QDialog
{
    Q_OBJECT

public:
    // The preset manager is not owned.
    FlashLogBox(PresetManager *presetManager, QWidget *parent = nullptr);

    bool isFinished() const { return m_finished; }
    QPlainTextEdit *logView() const { return m_log; }
    QPushButton *button() const { return m_button; }

signals:
    void cancelRequested();

public slots:
    void appendToLog(const QString &text);
    void allowClosing(int errorCode);
    // Starts the flashing, then runs the dialog.
    int exec() override;
    // Only after the end: Escape and other ways of closing would hide a programmer that is still writing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    PresetManager *m_presetManager;
    QPlainTextEdit *m_log;
    QPushButton *m_button;
    bool m_finished = false;
};
