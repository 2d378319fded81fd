/*
 * Lays a nearly opaque panel over a pane, says why it is blocked and passes the button's click on
 * as a signal. block() writes the text, shows the panel and then takes the keyboard. From then on
 * a hook on the application's focus changes and the overridden Tab handling keep focus off the
 * covered controls. Both act only while the panel is visible, and covers() needs a parent widget
 * to measure against.
 */
#include "editorwidgets/configurationglassoverlay.h"

#include "editorwidgets/overlaykeyboard.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConfigurationGlassOverlay::ConfigurationGlassOverlay(QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this)), m_button(new QPushButton(tr("Recompute FIR"), this))
{
    m_label->setStyleSheet(QStringLiteral("QLabel { font-size: 19px; }"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.9);
    setGraphicsEffect(effect);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_label);
    layout->addSpacing(10);
    layout->addWidget(m_button);
    layout->addStretch();
    connect(m_button, &QPushButton::clicked, this, &ConfigurationGlassOverlay::unblockedByUser);
    // The pane's controls stay in the window's focus chain: one reached from outside the pane passes the keyboard on
    // to the button.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The new focus widget is null when the application loses focus, and covers() then answers
        // false. Focusing the button emits the signal again, but the button is not covered, so it
        // ends there.
        if (isVisible() && covers(now))
            m_button->setFocus(Qt::OtherFocusReason);
    });
    hide();
}

void ConfigurationGlassOverlay::block(Zub::ConfigurationBlockReason reason)
{
    QString version;
    switch (reason) {
    case Zub::OlderVersion:
        version = tr("an older version");
        break;
    case Zub::NewerVersion:
        version = tr("a newer version");
        break;
    case Zub::DifferentVersion:
        version = tr("a different version");
        break;
    default:
        break;
    }
    m_label->setText(tr("The FIR filters for this Preset were computed with %1 of the algorithm and may change if "
                        "recomputed by this version.")
                         .arg(version));
    raise();
    show();
    OverlayKeyboard::closePopupsOf(parentWidget());
    OverlayKeyboard::takeFrom(this);
}

bool ConfigurationGlassOverlay::focusNextPrevChild(bool next)
{
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    // Tab leads over the pane's controls under the overlay, from the button on to the rest of the window.
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    QWidget *start = QApplication::focusWidget();
    if (!start || !(start == this || isAncestorOf(start)))
        start = m_button;
    // The focus chain is a ring, so the walk ends when it is back at its start; the button then
    // takes the focus.
    for (QWidget *w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w != start;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        // A widget with a focus proxy would hand the focus on, perhaps to a covered control, so it
        // is passed over.
        if (w->window() == window() && !covers(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
            && w->isVisible() && w->isEnabled()) {
            w->setFocus(reason);
            return true;
        }
    }
    m_button->setFocus(reason);
    return true;
}

// The overlay and its children descend from the parent as well, so they are ruled out first.
bool ConfigurationGlassOverlay::covers(const QWidget *widget) const
{
    return widget && widget != this && !isAncestorOf(widget) && parentWidget()->isAncestorOf(widget);
}

QString ConfigurationGlassOverlay::text() const
{
    return m_label->text();
}
