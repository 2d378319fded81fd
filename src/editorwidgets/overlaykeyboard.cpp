#include "editorwidgets/overlaykeyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QMetaProperty>
#include <QWidget>

namespace OverlayKeyboard {

void dropTypingIn(QWidget *parent)
{
    // Setting the value the box holds puts its text back and emits nothing.
    auto *box = qobject_cast<QAbstractSpinBox *>(parent->window()->focusWidget());
    if (!box || !parent->isAncestorOf(box))
        return;
    const QMetaProperty value = box->metaObject()->userProperty();
    if (value.isValid())
        value.write(box, value.read(box));
}

QWidget *takeFrom(QWidget *overlay)
{
    QWidget *parent = overlay->parentWidget();
    QWidget *focus = overlay->window()->focusWidget();
    if (!focus || focus == overlay || overlay->isAncestorOf(focus) || !parent->isAncestorOf(focus))
        return nullptr;
    dropTypingIn(parent);
    // Only a shown overlay keeps the focus: given it while hidden, it would lose it again to the control that had
    // it as soon as the window is active again.
    overlay->setFocus(Qt::OtherFocusReason);
    return focus;
}

void closePopupsOf(QWidget *parent)
{
    const auto opensFrom = [parent](const QWidget *popup) {
        for (const QWidget *w = popup; w; w = w->parentWidget()) {
            if (w == parent)
                return true;
        }
        return false;
    };
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!opensFrom(popup) || !popup->close())
            break;
    }
}

} // namespace OverlayKeyboard
