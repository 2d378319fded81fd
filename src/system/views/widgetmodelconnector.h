#pragma once

#include "system/model/abstractpersistentobject.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAbstractSpinBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// Binds editor widgets to keys of one persistent object: a refresh puts the keys' values on the widgets, an edit
// writes the widget's value to its key, and a change the object reports is shown at once. Values are not
// converted; a caller that needs a conversion registers its own read function (and write function in
// customSetters). Neither the widgets nor the object are owned.
class WidgetModelConnector : public QObject
{
    Q_OBJECT
public:
    using ReadFunction = std::function<QVariant(const QWidget *)>;
    using WriteFunction = std::function<void(QWidget *, QVariant)>;

    explicit WidgetModelConnector(QObject *parent);

    void add(const QString &key, QDoubleSpinBox *box);
    // A direction in degrees on a box that spans one turn: a stored direction beyond the box's range shows as the
    // same direction within it, and is written only when edited.
    void addDirection(const QString &key, QDoubleSpinBox *box);
    void add(const QString &key, QSpinBox *box);
    // Marks the box as carrying its values in the items' data (Qt::UserRole).
    void add(const QString &key, QComboBox *box);
    void add(const QString &key, QAbstractButton *button);
    // Written when editing finishes, not per keystroke.
    void add(const QString &key, QLineEdit *edit);

    // Registers the widget under the key, replacing an earlier widget of the key; the edit signal's arguments are
    // ignored, the value is read from the widget.
    template <typename W, typename S>
    void addInternal(const QString &key, W *widget, S editSignal, ReadFunction read)
    {
        registerWidget(key, widget);
        connect(widget, editSignal, this, [this, key, read, widget] { onBoxEdited(key, read(widget)); });
    }

    // The object the widgets edit from now on (null for none). The widgets keep what they show until updateUi.
    void setObject(AbstractPersistentObject *object);
    // Ends the edit in the registered widget that has the focus, so its value reaches the current object.
    void commitOpenEdit();
    // Null also once the object was destroyed.
    AbstractPersistentObject *object() const { return m_object.data(); }

    // Shows every registered key's value.
    void updateUi();
    // Shows the value of the widget's key on that registered widget.
    void updateUiWidget(QWidget *widget);

    // Write functions that replace the default way of putting a value on a widget; fill before registering.
    QMap<QWidget *, WriteFunction> customSetters;

private:
    void registerWidget(const QString &key, QWidget *widget);
    void showStoredWhenEditEnds(QAbstractSpinBox *box);
    void forgetWidget(const QWidget *widget);
    void setDataOnBox(QWidget *widget, const QVariant &value);
    void refresh(const QString &key, QWidget *widget);
    void onBoxEdited(const QString &key, QVariant value);
    void onValueChanged(const QString &key);

    QPointer<AbstractPersistentObject> m_object;
    // Guarded: a widget destroyed while registered is skipped, never written to.
    QHash<QString, QPointer<QWidget>> m_boxes;
    bool m_refreshing = false;
    bool m_writing = false;
};

// Declared for the editors' forms; it has no behaviour.
class UiModelConnector
{
public:
    UiModelConnector() = default;
};
