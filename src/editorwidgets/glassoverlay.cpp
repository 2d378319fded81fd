#include "editorwidgets/glassoverlay.h"

#include "editorwidgets/overlaykeyboard.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *centredLabel(const QString &styleSheet, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setStyleSheet(styleSheet);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

GlassOverlay::GlassOverlay(QWidget *parent)
    : QWidget(parent),
      m_titleLabel(centredLabel(QStringLiteral("QLabel { font-size: 30px; }"), this)),
      m_textLabel(centredLabel(QStringLiteral("QLabel { font-size: 19px; }"), this)),
      m_animationLabel(centredLabel(QString(), this)),
      m_animation(new QMovie(QStringLiteral("://resources/busy.gif"), QByteArray("gif"), this))
{
    setAutoFillBackground(true);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.7);
    setGraphicsEffect(effect);
    m_animationLabel->setMovie(m_animation);
    // The text quotes preset names, which read as markup would lose their "<...>" parts.
    m_textLabel->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_textLabel);
    layout->addWidget(m_animationLabel);
    layout->addStretch();
    hide();
}

void GlassOverlay::beginBlocking()
{
    block(m_textLabel->text());
}

void GlassOverlay::beginBlockingForFirComputation(const QString &name)
{
    block(tr("computing FIR for \"%1\"").arg(name));
}

void GlassOverlay::beginBlockingForDownload(const QString &name)
{
    block(tr("downloading \"%1\" from device").arg(name));
}

void GlassOverlay::block(const QString &text)
{
    // Called from a signal, the blocking belongs to its sender; called directly, to the caller.
    QObject *source = sender();
    auto same = [source](const Blocking &b) { return source ? b.source == source : b.direct; };
    m_blockings.erase(std::remove_if(m_blockings.begin(), m_blockings.end(), same), m_blockings.end());
    m_blockings.append({source, source == nullptr, text});
    m_textLabel->setText(text);
    m_titleLabel->setText(QStringLiteral("Please Wait..."));
    m_animation->start();
    raise();
    show();
    if (QWidget *before = OverlayKeyboard::takeFrom(this))
        m_keyboardBefore = before;
}

void GlassOverlay::endBlocking()
{
    QObject *source = sender();
    // The sender's own blocking ends; so does that of a source which is gone without ending it.
    auto ended = [source](const Blocking &b) {
        return (source ? b.source == source : b.direct) || (!b.direct && b.source.isNull());
    };
    m_blockings.erase(std::remove_if(m_blockings.begin(), m_blockings.end(), ended), m_blockings.end());
    if (!m_blockings.isEmpty()) {
        m_textLabel->setText(m_blockings.last().text);
        return;
    }
    m_animation->stop();
    // Hidden with the keyboard, the overlay would pass it on to the next control in the window, which the next
    // arrow key would change; it goes back to where the user left it.
    const QPointer<QWidget> before = m_keyboardBefore;
    m_keyboardBefore = nullptr;
    if (before && window()->focusWidget() == this && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
    hide();
}

bool GlassOverlay::event(QEvent *event)
{
    // While the window is blocked its shortcuts (saving, switching presets) trigger nothing either.
    if (event->type() == QEvent::ShortcutOverride && isVisible()) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool GlassOverlay::focusNextPrevChild(bool next)
{
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    // Tab would otherwise lead on to the window's controls under the overlay.
    setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QString GlassOverlay::title() const
{
    return m_titleLabel->text();
}

QString GlassOverlay::text() const
{
    return m_textLabel->text();
}
