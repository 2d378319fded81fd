#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class DynamicEqTableModel;
class EqGui;
class QPushButton;
class QTableView;
class SystemEqTableDelegate;
class Ui_VirtualMatrixEditor;
class VirtualMatrixObject;

// The virtual matrix's input EQs in a table shared with the designer's EQ plot, and a button that adds one.
// Edits go to the matrix's preset, which writes itself back to the project.
class VirtualMatrixEditor : public QWidget
{
    Q_OBJECT

public:
    explicit VirtualMatrixEditor(QWidget *parent = nullptr);
    ~VirtualMatrixEditor() override;

    // Called once: the model and the plot belong to the caller and must outlive the editor's use of them.
    void init(DynamicEqTableModel *model, EqGui *gui);
    // Shows the object's EQs. The same living object or null leave the table as it is; a matrix without its preset
    // leaves it empty.
    void setObject(VirtualMatrixObject *object);
    VirtualMatrixObject *object() const { return m_object; }

    QTableView *table() const;
    QPushButton *addButton() const;
    SystemEqTableDelegate *delegate() const { return m_delegate; }

    void updateColumnWidths();
    void updateButtonState();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui_VirtualMatrixEditor> m_ui;
    DynamicEqTableModel *m_model = nullptr;
    SystemEqTableDelegate *m_delegate = nullptr;
    QPointer<VirtualMatrixObject> m_object;
    static constexpr std::array<double, 6> ColumnFractions {0.09, 0.3, 0.22, 0.15, 0.15, 0.09};
};
