/*
 * Binds a button and a QAction both ways: a click triggers the action, and each change the action
 * reports copies its state, though not its icon, back to the button.
 */
#include "modelgui/actionpushbutton.h"

#include <QAction>

ActionPushButton::ActionPushButton(QAction *action, const QIcon &icon, QWidget *parent)
    : QPushButton(parent)
    , m_action(action)
{
    setIcon(icon);
    updateStateFromAction();
    connect(this, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, this, &ActionPushButton::updateStateFromAction);
}

void ActionPushButton::updateStateFromAction()
{
    setText(m_action->text());
    setStatusTip(m_action->statusTip());
    setToolTip(m_action->toolTip());
    setEnabled(m_action->isEnabled());
    // Checkable comes before checked, because a button that is not checkable ignores setChecked.
    setCheckable(m_action->isCheckable());
    setChecked(m_action->isChecked());
}
