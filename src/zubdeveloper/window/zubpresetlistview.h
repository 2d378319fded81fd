#pragma once

#include <QListView>
#include <QPersistentModelIndex>

// The project's preset list. Its context menu asks for moves and deletions by signals and leaves the work to the
// project view; only the left button selects, so a right click opens the menu without changing the working preset.
class ZubPresetListView : public QListView
{
    Q_OBJECT

public:
    explicit ZubPresetListView(QWidget *parent = nullptr);

    using QListView::edit;

    // (row, column 1) becomes current; -1 clears the current index.
    void setCurrentRow(int row);
    // The entries of the menu for a row: move up, move down, (separator), delete; owned by the caller.
    QMenu *contextMenuForRow(int row, QWidget *parent);
    // The row whose name is being edited, or was last; -1 once that row is gone. The current row may have moved on
    // since the editor opened: the working preset can be switched from elsewhere.
    int editedRow() const { return m_editedIndex.row(); }

signals:
    void sigCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void deleteRequested(int row);
    void presetSwapRequested(int rowA, int rowB);

protected slots:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // Tab and Backtab end a name as Return does and move on from the list.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    // A key that moves the list while a name is edited commits the name first, as Return does.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Hands the name being edited to the model and closes its editor, as Return does.
    void commitEditedName();

    QPersistentModelIndex m_editedIndex;
};
