#pragma once

#include <QWidget>

class AccordeonWidget;
class QPushButton;

// One section of an AccordeonWidget: a checkable header button above the content widget.
class AccordeonWidgetItem : public QWidget
{
    Q_OBJECT
public:
    AccordeonWidgetItem(QWidget *widget, const QString &title, AccordeonWidget *accordeon);

    void setOpen(bool open);

    QWidget *contentWidget() const { return m_widget; }
    QPushButton *headerButton() const { return m_button; }

private:
    void onToggled(bool open);

    QPushButton *m_button;
    QWidget *m_widget;
    AccordeonWidget *m_accordeon;
};
