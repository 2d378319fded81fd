#pragma once

#include <QHash>
#include <QWidget>

class AccordeonWidgetItem;
class QVBoxLayout;

// A vertical stack of titled sections; each title is a toggle button that opens or collapses its section. A
// collapsed section gives up its share of the height, an open one regains the stretch it was added with.
class AccordeonWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AccordeonWidget(QWidget *parent = nullptr);

    void addWidget(QWidget *widget, const QString &title, int stretch);
    void setWidgetOpen(QWidget *widget, bool open);
    void restoreOriginalStretchFactor(QWidget *item);
    void removeStretchFactor(QWidget *item);

    // The stretch factor the layout gives the section of the widget; -1 for a widget not added.
    int currentStretch(QWidget *widget) const;
    AccordeonWidgetItem *itemFor(QWidget *widget) const;

private:
    QVBoxLayout *m_layout;
    QHash<QWidget *, int> m_stretch;
};
