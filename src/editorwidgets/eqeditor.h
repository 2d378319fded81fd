#pragma once

#include "modelgui/eqfilter.h"
#include "preset/treeitemaddress.h"

#include <QList>
#include <QWidget>

#include <memory>

class AbstractTreeTableModel;
class DevicePreset;
class EqGui;
class QPushButton;
class QTableView;
class RoomEqFilterModel;

// The editor of one list of preset rows below one address: the EQ bands of a channel (table and EQ graph) or the
// IIR filters of an output (table only), with buttons to add a row and to copy the list to the sibling channels.
// It may show only the room EQs ("is-special" true) or only the master EQs of a shared EQ list.
class EqEditor : public QWidget
{
    Q_OBJECT

public:
    // Which rows are shown (and which rows the copy dialog copies).
    using EqFilter = EqRows::Filter;
    static constexpr EqFilter AllEqs = EqRows::AllEqs;
    static constexpr EqFilter RoomEqs = EqRows::RoomEqs;
    static constexpr EqFilter MasterEqs = EqRows::MasterEqs;

    explicit EqEditor(QWidget *parent = nullptr);
    ~EqEditor() override;

    // Binds the editor once, before it is shown; the caption names one row ("EQ", "IIR Filter").
    void init(DevicePreset *preset, AbstractTreeTableModel *model, const QString &caption,
              const TreeItemAddress &baseAddress, bool withCopy);
    void setFilter(EqFilter filter);
    EqFilter filter() const { return m_filter; }
    // Column widths as fractions of the table's width.
    void setColumnWidths(const QList<double> &widths);
    const QList<double> &columnWidths() const { return m_columnWidths; }

    void copyEqsToSiblings();
    void updateButtonState();
    void prepareFilterTable();
    void updateMaxOrderColumnState();
    void updateColumnWidths();

    EqGui *eqGui() const;
    QTableView *tableView() const;
    QPushButton *addButton() const;
    QPushButton *copyButton() const;
    // The filter model while only room or master EQs are shown; null otherwise.
    RoomEqFilterModel *filterModel() const { return m_filterModel.get(); }

public slots:
    void addElement();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList eqTypeNames() const;
    bool isEqModel() const;

    struct Form;
    std::unique_ptr<Form> m_form;
    DevicePreset *m_preset = nullptr;
    AbstractTreeTableModel *m_model = nullptr;
    std::unique_ptr<RoomEqFilterModel> m_filterModel;
    EqFilter m_filter = AllEqs;
    QString m_caption;
    TreeItemAddress m_baseAddress;
    QList<double> m_columnWidths;
};
