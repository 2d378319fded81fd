#pragma once

#include <QHash>
#include <QWidget>

#include <functional>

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
    // Adds a section and has make(section) build its widget inside it: built there, the widget takes the style as it
    // is made instead of being told of a style change with all its children as it joins.
    template<typename Make> auto addNew(const QString &title, int stretch, Make make)
    {
        AccordeonWidgetItem *section = addSection(title, stretch);
        auto *widget = make(sectionWidget(section));
        fillSection(section, widget);
        return widget;
    }
    // Adds a closed section whose widget make(section) builds when the section is first opened or its content is
    // asked for (AccordeonWidgetItem::content): until then the section costs its header only.
    AccordeonWidgetItem *addClosed(const QString &title, int stretch, std::function<QWidget *(QWidget *section)> make);
    void setWidgetOpen(QWidget *widget, bool open);
    void restoreOriginalStretchFactor(QWidget *item);
    void removeStretchFactor(QWidget *item);

    // The stretch factor the layout gives the section of the widget; -1 for a widget not added.
    int currentStretch(QWidget *widget) const;
    AccordeonWidgetItem *itemFor(QWidget *widget) const;

private:
    AccordeonWidgetItem *addSection(const QString &title, int stretch);
    static QWidget *sectionWidget(AccordeonWidgetItem *section);
    static void fillSection(AccordeonWidgetItem *section, QWidget *widget);

    QVBoxLayout *m_layout;
    QHash<QWidget *, int> m_stretch;
};
