#pragma once

#include <QPushButton>

class QAction;

// A push button that triggers an action and mirrors its text, tips, enabled, checkable and checked state.
class ActionPushButton : public QPushButton
{
    Q_OBJECT

public:
    ActionPushButton(QAction *action, const QIcon &icon, QWidget *parent = nullptr);

public slots:
    void updateStateFromAction();

private:
    QAction *m_action;
};
