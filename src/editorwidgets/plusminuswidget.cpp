/*
 * Lays out two flat icon buttons, minus before plus, and passes their clicks on as the widget's
 * own signals. It keeps no count and sets no limit itself: the owner reacts to the signals and
 * decides through the two setters which button can be pressed.
 */
#include "editorwidgets/plusminuswidget.h"

#include "modelgui/qelgui.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

namespace {

QPushButton *flatIconButton(const QString &iconPath, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    // A flat button shows its picture on the background around it.
    QIcon icon;
    // The picture is chosen once, from the parent's palette at construction; a later palette
    // change does not choose it again.
    icon.addFile(QelGui::monoPictureOn(parent->palette().color(parent->backgroundRole()), iconPath), QSize(),
                 QIcon::Normal, QIcon::Off);
    button->setIcon(icon);
    return button;
}

} // namespace

PlusMinusWidget::PlusMinusWidget(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(58, 24);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_minusButton = flatIconButton(QStringLiteral(":/qel_icons/remove_icon"), "minusButton", this);
    m_plusButton = flatIconButton(QStringLiteral("://resources/mono/plus32.png"), "plusButton", this);
    m_layout->addWidget(m_minusButton);
    m_layout->addWidget(m_plusButton);
    // The buttons' signals are chained straight to the widget's, so a disabled button also
    // silences its signal for the user.
    connect(m_plusButton, &QPushButton::clicked, this, &PlusMinusWidget::plusClicked);
    connect(m_minusButton, &QPushButton::clicked, this, &PlusMinusWidget::minusClicked);
}

void PlusMinusWidget::setPlusEnabled(bool enabled)
{
    m_plusButton->setEnabled(enabled);
}

void PlusMinusWidget::setMinusEnabled(bool enabled)
{
    m_minusButton->setEnabled(enabled);
}
