#include "zubcontroller/pcglassoverlay.h"

#include "comm/device.h"
#include "editorwidgets/overlaykeyboard.h"
#include "modelgui/palette.h"
#include "zubcontroller/syncmanager.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

PcGlassOverlay::PcGlassOverlay(Device *device, SyncManager *syncManager, QWidget *parent)
    : QFrame(parent)
    , m_device(device)
    , m_syncManager(syncManager)
    , m_messageLabel(new QLabel(this))
    , m_progressBar(new QProgressBar(this))
    , m_syncButton(new QPushButton(tr("Synchronize"), this))
{
    hide();

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_syncButton, 0, Qt::AlignHCenter);
    layout->addStretch();

    // At least as wide as it was designed, wider where a larger font needs it.
    m_syncButton->setMinimumWidth(100);
    m_syncButton->setIcon(Palette::makeIcon(QStringLiteral("exchange32"), Palette::DarkIcon));
    m_syncButton->setProperty("important", true);

    QFont font = m_messageLabel->font();
    font.setPixelSize(30);
    m_messageLabel->setFont(font);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    // The messages quote the device's name, which read as markup would lose its "<...>" parts.
    m_messageLabel->setTextFormat(Qt::PlainText);

    connect(m_syncManager, &SyncManager::linkStateChanged, this, &PcGlassOverlay::update);
    connect(m_syncManager, &SyncManager::syncProgressed, this, &PcGlassOverlay::updateProgressBar);
    connect(m_syncManager, &SyncManager::presetSyncStarted, this, [this] { setActive(true); });
    connect(m_syncButton, &QPushButton::clicked, m_syncManager, &SyncManager::resyncAll);
    connect(m_device, &Device::onlineStateChanged, this,
            [this] { m_syncButton->setEnabled(m_device->isOnline()); });
    // A controller may be opened for a device that is offline already.
    m_syncButton->setEnabled(m_device->isOnline());
}

void PcGlassOverlay::update()
{
    switch (m_syncManager->currentLinkState()) {
    case SyncManager::OutOfSync:
        setActive(true);
        m_messageLabel->setText(m_device->isOnline()
                                    ? tr("Lost Synchronization with \"%1\"").arg(m_device->name())
                                    : tr("No Connection to \"%1\"").arg(m_device->name()));
        m_progressBar->hide();
        m_syncButton->show();
        break;
    case SyncManager::Syncing:
        m_messageLabel->setText(tr("Synchronizing..."));
        m_progressBar->show();
        m_syncButton->hide();
        break;
    case SyncManager::InSync:
        setActive(false);
        break;
    }
}

void PcGlassOverlay::updateProgressBar(double progress)
{
    m_progressBar->setValue(int(progress * 100));
}

void PcGlassOverlay::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        move(0, 0);
        adaptSize();
        // A list opened from the window lies above the pane, and a choice in it or an entry being typed would still
        // reach the device.
        OverlayKeyboard::closePopupsOf(parentWidget());
        OverlayKeyboard::dropTypingIn(parentWidget());
        parentWidget()->installEventFilter(this);
        show();
        // Only a shown pane becomes the window's focus widget: given the focus while hidden, it would lose it to the
        // control that had it as soon as the window is active again.
        setFocus(Qt::OtherFocusReason);
    } else {
        parentWidget()->removeEventFilter(this);
        hide();
    }
}

void PcGlassOverlay::adaptSize()
{
    setFixedSize(parentWidget()->size());
}

bool PcGlassOverlay::eventFilter(QObject *object, QEvent *event)
{
    if (object == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            adaptSize();
        } else if (event->type() == QEvent::ShortcutOverride) {
            // A key press then reaches the window as a plain key event and triggers none of its shortcuts.
            event->accept();
            return true;
        }
    }
    return QFrame::eventFilter(object, event);
}

void PcGlassOverlay::showEvent(QShowEvent *event)
{
    raise();
    QFrame::showEvent(event);
}

bool PcGlassOverlay::focusNextPrevChild(bool next)
{
    if (!m_active)
        return QFrame::focusNextPrevChild(next);
    // Tab would otherwise lead on to the window's controls under the pane; only the button is within reach. A
    // button that goes or is disabled while it has the keyboard passes it on through here as well.
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (m_syncButton->isVisibleTo(this) && m_syncButton->isEnabled())
        m_syncButton->setFocus(reason);
    else
        setFocus(reason);
    return true;
}
