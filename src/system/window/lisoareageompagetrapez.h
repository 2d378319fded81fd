#pragma once

#include <QWidget>

#include <memory>

class ListenerObject;
class Ui_LisoAreaGeomPageTrapez;
class WidgetModelConnector;

// The dimensions of a trapezium or right trapezium audience area, bound to its keys.
class LisoAreaGeomPageTrapez : public QWidget
{
    Q_OBJECT
public:
    explicit LisoAreaGeomPageTrapez(QWidget *parent = nullptr);
    ~LisoAreaGeomPageTrapez() override;

    // The area edited from now on, its values shown at once; null keeps the values shown and edits nothing.
    void setObject(ListenerObject *object);

private:
    std::unique_ptr<Ui_LisoAreaGeomPageTrapez> m_ui;
    WidgetModelConnector *m_connector;
};
