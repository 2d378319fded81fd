#pragma once

#include <QWidget>

#include <functional>

class AccordeonWidget;
class QPushButton;

// One section of an AccordeonWidget: a checkable header button above the content widget.
class AccordeonWidgetItem : public QWidget
{
    Q_OBJECT
public:
    AccordeonWidgetItem(QWidget *widget, const QString &title, AccordeonWidget *accordeon);
    // A section whose content comes later (setContentWidget), so that it can be made inside the section.
    AccordeonWidgetItem(const QString &title, AccordeonWidget *accordeon);

    // Once, for a section made without content.
    void setContentWidget(QWidget *widget);
    // For a section made without content: make(section) builds its widget when the section is first opened or
    // content() is asked for.
    void setContentFactory(std::function<QWidget *(QWidget *section)> make);
    // The section's widget, built now if it was left to the section's first opening.
    QWidget *content();
    bool hasContent() const { return m_widget; }

    void setOpen(bool open);

    QWidget *contentWidget() const { return m_widget; }
    QPushButton *headerButton() const { return m_button; }

private:
    void onToggled(bool open);

    QPushButton *m_button;
    QWidget *m_widget = nullptr;
    std::function<QWidget *(QWidget *)> m_make;
    AccordeonWidget *m_accordeon;
};
