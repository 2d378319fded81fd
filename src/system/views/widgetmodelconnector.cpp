#include "system/views/widgetmodelconnector.h"

#include "modelgui/modelgui.h"
#include "modelgui/qelgui.h"
#include "preset/qelexception.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSpinBox>

#include <cmath>
#include <exception>

WidgetModelConnector::WidgetModelConnector(QObject *parent)
    : QObject(parent)
{
}

void WidgetModelConnector::add(const QString &key, QDoubleSpinBox *box)
{
    addInternal(key, box, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
                [](const QWidget *w) { return QVariant(static_cast<const QDoubleSpinBox *>(w)->value()); });
    showStoredWhenEditEnds(box);
}

void WidgetModelConnector::addDirection(const QString &key, QDoubleSpinBox *box)
{
    // Clamped, -30 degrees would show as 0 while the plan draws 330, and a step would swing the object round.
    customSetters.insert(box, [](QWidget *widget, const QVariant &value) {
        auto *spin = static_cast<QDoubleSpinBox *>(widget);
        double degrees = value.toDouble();
        if (std::isfinite(degrees) && (degrees < spin->minimum() || degrees > spin->maximum())) {
            degrees = std::fmod(degrees - spin->minimum(), 360.0);
            // Adding 0.0 turns -0 into 0, which the box would show with its sign.
            degrees = (degrees < 0.0 ? degrees + 360.0 : degrees) + spin->minimum() + 0.0;
        }
        ModelGui::setDataOnBox(widget, degrees);
    });
    add(key, box);
}

void WidgetModelConnector::add(const QString &key, QSpinBox *box)
{
    addInternal(key, box, QOverload<int>::of(&QSpinBox::valueChanged),
                [](const QWidget *w) { return QVariant(static_cast<const QSpinBox *>(w)->value()); });
    showStoredWhenEditEnds(box);
}

void WidgetModelConnector::showStoredWhenEditEnds(QAbstractSpinBox *box)
{
    // While typing, the box keeps what was typed; the object may have taken the value otherwise (a total length
    // below the rise), which the box shows once the edit ends.
    connect(box, &QAbstractSpinBox::editingFinished, this, [this, box] { updateUiWidget(box); });
}

void WidgetModelConnector::add(const QString &key, QComboBox *box)
{
    ModelGui::dataBox(box);
    addInternal(key, box, QOverload<int>::of(&QComboBox::currentIndexChanged),
                [](const QWidget *w) { return static_cast<const QComboBox *>(w)->currentData(Qt::UserRole); });
}

void WidgetModelConnector::add(const QString &key, QAbstractButton *button)
{
    addInternal(key, button, &QAbstractButton::toggled,
                [](const QWidget *w) { return QVariant(static_cast<const QAbstractButton *>(w)->isChecked()); });
}

void WidgetModelConnector::add(const QString &key, QLineEdit *edit)
{
    addInternal(key, edit, &QLineEdit::editingFinished,
                [](const QWidget *w) { return QVariant(static_cast<const QLineEdit *>(w)->text()); });
}

void WidgetModelConnector::registerWidget(const QString &key, QWidget *widget)
{
    m_boxes.insert(key, widget);
    // The pointer is only compared, never used: the widget is half destroyed when this runs.
    connect(widget, &QObject::destroyed, this, [this, widget] { forgetWidget(widget); });
}

void WidgetModelConnector::forgetWidget(const QWidget *widget)
{
    // A later widget at the same address must not inherit the write function.
    customSetters.remove(const_cast<QWidget *>(widget));
    for (auto it = m_boxes.begin(); it != m_boxes.end();) {
        if (it.value().isNull())
            it = m_boxes.erase(it);
        else
            ++it;
    }
}

void WidgetModelConnector::setObject(AbstractPersistentObject *object)
{
    if (object == m_object)
        return;
    commitOpenEdit();
    if (m_object)
        disconnect(m_object, nullptr, this, nullptr);
    m_object = object;
    if (object)
        connect(object, &AbstractPersistentObject::somethingChanged, this, &WidgetModelConnector::onValueChanged);
}

void WidgetModelConnector::commitOpenEdit()
{
    // A line edit hands its text over only when its edit ends; the object shown next must neither lose it to the
    // refresh nor receive it.
    for (const QPointer<QWidget> &widget : qAsConst(m_boxes)) {
        if (widget && widget->hasFocus()) {
            QelGui::commitFocusedEdit();
            return;
        }
    }
}

void WidgetModelConnector::setDataOnBox(QWidget *widget, const QVariant &value)
{
    const auto custom = customSetters.constFind(widget);
    if (custom != customSetters.constEnd())
        (*custom)(widget, value);
    else
        ModelGui::setDataOnBox(widget, value);
}

void WidgetModelConnector::refresh(const QString &key, QWidget *widget)
{
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    setDataOnBox(widget, m_object->get(key));
}

void WidgetModelConnector::updateUi()
{
    if (!m_object)
        return;
    // A copy: a widget's own reaction to its new value may register or destroy widgets.
    const auto boxes = m_boxes;
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it) {
        if (it.value() && m_object)
            refresh(it.key(), it.value());
    }
}

void WidgetModelConnector::updateUiWidget(QWidget *widget)
{
    if (!m_object || !widget)
        return;
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        if (it.value() == widget) {
            refresh(it.key(), widget);
            return;
        }
    }
}

void WidgetModelConnector::onBoxEdited(const QString &key, QVariant value)
{
    if (!m_object || m_refreshing)
        return;
    const QScopedValueRollback<bool> writing(m_writing, true);
    try {
        m_object->set(key, std::move(value));
    } catch (const QelException &e) {
        qWarning().noquote() << "Writing" << key << "failed:" << e.message();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Writing" << key << "failed:" << e.what();
    }
}

void WidgetModelConnector::onValueChanged(const QString &key)
{
    if (!m_object)
        return;
    const QPointer<QWidget> widget = m_boxes.value(key);
    if (!widget)
        return;
    // The echo of the edit being written: a focused field keeps what the user is typing. A list or a switch holds
    // nothing typed: it shows what the object took, also when it refused the choice.
    const bool typed = qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QLineEdit *>(widget);
    if (m_writing && typed && widget->hasFocus())
        return;
    refresh(key, widget);
}
