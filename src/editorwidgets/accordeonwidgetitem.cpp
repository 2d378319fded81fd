#include "editorwidgets/accordeonwidgetitem.h"

#include "editorwidgets/accordeonwidget.h"
#include "modelgui/palette.h"

#include <QPushButton>
#include <QVBoxLayout>

AccordeonWidgetItem::AccordeonWidgetItem(QWidget *widget, const QString &title, AccordeonWidget *accordeon)
    : AccordeonWidgetItem(title, accordeon)
{
    setContentWidget(widget);
}

AccordeonWidgetItem::AccordeonWidgetItem(const QString &title, AccordeonWidget *accordeon)
    : QWidget(accordeon)
    , m_button(new QPushButton(title, this))
    , m_accordeon(accordeon)
{
    m_button->setCheckable(true);
    m_button->setChecked(true);
    m_button->setStyleSheet(Palette::AccordeonButtonStyleSheet);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::toggled, this, &AccordeonWidgetItem::onToggled);
}

void AccordeonWidgetItem::setContentWidget(QWidget *widget)
{
    m_widget = widget;
    layout()->addWidget(m_widget);
}

void AccordeonWidgetItem::setOpen(bool open)
{
    m_button->setChecked(open);
}

void AccordeonWidgetItem::setContentFactory(std::function<QWidget *(QWidget *)> make)
{
    m_make = std::move(make);
}

QWidget *AccordeonWidgetItem::content()
{
    if (!m_widget && m_make) {
        const std::function<QWidget *(QWidget *)> make = std::move(m_make);
        m_make = nullptr;
        setContentWidget(make(this));
        m_widget->setVisible(m_button->isChecked());
    }
    return m_widget;
}

void AccordeonWidgetItem::onToggled(bool open)
{
    if (open)
        content();
    if (m_widget)
        m_widget->setVisible(open);
    if (open)
        m_accordeon->restoreOriginalStretchFactor(this);
    else
        m_accordeon->removeStretchFactor(this);
}
