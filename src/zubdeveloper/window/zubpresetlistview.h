#pragma once

#include <QListView>

// The project's preset list. Its context menu asks for moves and deletions by signals and leaves the work to the
// project view; only the left button selects, so a right click opens the menu without changing the working preset.
class ZubPresetListView : public QListView
{
    Q_OBJECT

public:
    explicit ZubPresetListView(QWidget *parent = nullptr);

    // (row, column 1) becomes current; -1 clears the current index.
    void setCurrentRow(int row);
    // The entries of the menu for a row: move up, move down, (separator), delete; owned by the caller.
    QMenu *contextMenuForRow(int row, QWidget *parent);

signals:
    void sigCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void deleteRequested(int row);
    void presetSwapRequested(int rowA, int rowB);

protected slots:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A key that moves the list while a name is edited commits the name first, as Return does.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Hands the name being edited to the model and closes its editor, as Return does.
    void commitEditedName();
};
