#pragma once

#include <QFrame>

class Device;
class QLabel;
class QProgressBar;
class QPushButton;
class SyncManager;

// A translucent pane over the whole controller window while it cannot be used: during a full preset
// synchronisation (with its progress) and after synchronisation was lost or the device went away (with a button
// that starts a full resynchronisation). It follows the sync manager's link state.
class PcGlassOverlay : public QFrame
{
    Q_OBJECT

public:
    // Neither the device nor the sync manager is owned.
    PcGlassOverlay(Device *device, SyncManager *syncManager, QWidget *parent);

    void update();
    void updateProgressBar(double progress);
    void setActive(bool active);
    void adaptSize();
    bool isActive() const { return m_active; }

    QLabel *messageLabel() const { return m_messageLabel; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QPushButton *syncButton() const { return m_syncButton; }

    bool eventFilter(QObject *object, QEvent *event) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    Device *m_device;
    SyncManager *m_syncManager;
    QLabel *m_messageLabel;
    QProgressBar *m_progressBar;
    QPushButton *m_syncButton;
    bool m_active = false;
};
