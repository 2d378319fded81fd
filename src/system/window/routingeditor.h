#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class RoutingModel;
class RoutingTableDelegate;
class ScenarioDbManager;
class SocketDevicesModel;
class Ui_RoutingEditor;

// The project's signal routing: every connection in a table whose port ends can be changed and whose rows can be
// removed, and four selectors with "Add" below that make a new connection from a source's output to a
// destination's input.
class RoutingEditor : public QWidget
{
    Q_OBJECT

public:
    RoutingEditor(ScenarioDbManager *manager, QWidget *parent = nullptr);
    // The routing model and its devices model are not owned.
    explicit RoutingEditor(RoutingModel *routing, QWidget *parent = nullptr);
    ~RoutingEditor() override;

    QTableView *table() const;
    QComboBox *outDevBox() const;
    QComboBox *outPortBox() const;
    QComboBox *inDevBox() const;
    QComboBox *inPortBox() const;
    QPushButton *addButton() const;

    void updateOutPortSelection();
    void updateInPortSelection();
    void updateAddButtonState();
    // Stores the connection of the four selectors; a refused insert is reported and adds nothing.
    void addRoutingConnection();

private:
    // Refills the port selector of a chosen device whose ports may have changed.
    void followChangedDevice(int row);

    std::unique_ptr<Ui_RoutingEditor> m_ui;
    RoutingModel *m_routing;
    QSortFilterProxyModel *m_proxy = nullptr;
    RoutingTableDelegate *m_delegate = nullptr;
    SocketDevicesModel *m_sources = nullptr;
    SocketDevicesModel *m_destinations = nullptr;
};
