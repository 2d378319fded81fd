#pragma once

#include <QWidget>

#include <memory>

class ListenerObject;
class Ui_LisoAreaGeomPageRect;
class WidgetModelConnector;

// The dimensions and corners of a rectangular audience area, bound to its keys.
class LisoAreaGeomPageRect : public QWidget
{
    Q_OBJECT
public:
    explicit LisoAreaGeomPageRect(QWidget *parent = nullptr);
    ~LisoAreaGeomPageRect() override;

    // The area edited from now on, its values shown at once; null keeps the values shown and edits nothing.
    void setObject(ListenerObject *object);

private:
    std::unique_ptr<Ui_LisoAreaGeomPageRect> m_ui;
    WidgetModelConnector *m_connector;
};
