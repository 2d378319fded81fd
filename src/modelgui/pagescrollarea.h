#pragma once

#include <QPointer>
#include <QScrollArea>

class QWindow;

// A window's whole content in a frameless scroll area, for a screen smaller than the content needs (a laptop's).
// While the page scrolls, the wheel over a box, list or slider that has no keyboard focus scrolls the page instead
// of changing the control's value: a user scrolling down must not change a gain or switch a preset on the way. A
// focused control takes the wheel as ever, and so does every control while the page cannot move the wheel's way.
class PageScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit PageScrollArea(QWidget *parent = nullptr);

    // True while either of its scroll bars can move.
    bool scrolls() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The window system's window of the page's window, whose events this watches.
    QPointer<QWindow> m_watched;
};
