/*
 * Puts a toggle button above a content widget. The button's checked state is the only record of
 * whether the section is open; each change of it shows or hides the content and has the accordeon
 * adjust the section's stretch.
 */
#include "editorwidgets/accordeonwidgetitem.h"

#include "editorwidgets/accordeonwidget.h"
#include "modelgui/palette.h"

#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

AccordeonWidgetItem::AccordeonWidgetItem(QWidget *widget, const QString &title, AccordeonWidget *accordeon)
    : QWidget(accordeon), m_button(new QPushButton(title, this)), m_widget(widget), m_accordeon(accordeon)
{
    m_button->setCheckable(true);
    // Checked before toggled is connected, so construction does not call the accordeon, which has
    // not yet put this item into its layout.
    m_button->setChecked(true);
    m_button->setStyleSheet(Palette::AccordeonButtonStyleSheet);
    // The sheet paints a fixed light grey; the title must not take the desktop's button text, light on a dark desktop.
    QPalette palette = m_button->palette();
    palette.setColor(QPalette::ButtonText, Qt::black);
    m_button->setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_button);
    layout->addWidget(m_widget);
    connect(m_button, &QPushButton::toggled, this, &AccordeonWidgetItem::onToggled);
}

void AccordeonWidgetItem::setOpen(bool open)
{
    // Goes through the button, which signals only a real change; opening an open section does
    // nothing.
    m_button->setChecked(open);
}

void AccordeonWidgetItem::onToggled(bool open)
{
    m_widget->setVisible(open);
    if (open)
        m_accordeon->restoreOriginalStretchFactor(this);
    else
        m_accordeon->removeStretchFactor(this);
}
