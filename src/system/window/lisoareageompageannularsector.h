#pragma once

#include <QWidget>

#include <memory>

class ListenerObject;
class Ui_LisoAreaGeomPageAnnularSector;
class WidgetModelConnector;

// The dimensions of an annular-sector audience area, bound to its keys; the outer radius never goes
// below the inner one.
class LisoAreaGeomPageAnnularSector : public QWidget
{
    Q_OBJECT
public:
    explicit LisoAreaGeomPageAnnularSector(QWidget *parent = nullptr);
    ~LisoAreaGeomPageAnnularSector() override;

    // The area edited from now on, its values shown at once; null keeps the values shown and edits nothing.
    void setObject(ListenerObject *object);
    // The outer radius box starts at the inner radius shown.
    void updateOuterRadiusLimit();

private:
    std::unique_ptr<Ui_LisoAreaGeomPageAnnularSector> m_ui;
    WidgetModelConnector *m_connector;
};
