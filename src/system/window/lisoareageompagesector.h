#pragma once

#include <QWidget>

#include <memory>

class ListenerObject;
class Ui_LisoAreaGeomPageSector;
class WidgetModelConnector;

// The dimensions of a circular-sector audience area, bound to its keys.
class LisoAreaGeomPageSector : public QWidget
{
    Q_OBJECT
public:
    explicit LisoAreaGeomPageSector(QWidget *parent = nullptr);
    ~LisoAreaGeomPageSector() override;

    // The area edited from now on, its values shown at once; null keeps the values shown and edits nothing.
    void setObject(ListenerObject *object);

private:
    std::unique_ptr<Ui_LisoAreaGeomPageSector> m_ui;
    WidgetModelConnector *m_connector;
};
