#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class QAbstractItemModel;
class QAction;
class Ui_ObjectEditorHeader;
class WidgetModelConnector;

// The top row of the designer's object editors: a selector of the edited object, rename, an add menu and remove.
// It holds no project data: the list is the editor's model, the name field is bound to "name" through the editor's
// connector, and selection and removal are reported by signals.
class ObjectEditorHeader : public QWidget
{
    Q_OBJECT
public:
    explicit ObjectEditorHeader(QWidget *parent = nullptr);
    ~ObjectEditorHeader() override;

    // Called once before use. Setting the model makes its first row current, which objectSelected announces.
    void init(WidgetModelConnector *connector, QAbstractItemModel *model, int column, QList<QAction *> actions);
    void setCurrentRow(int row);
    // Rename and remove; the selector and the add menu stay available.
    void setObjectEditable(bool editable);
    // Shows the stored name of the connector's object, for an editor that refreshes none of its other fields.
    void showStoredName();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void objectSelected(int row);
    void removeRequested();

private:
    void startRename();
    void endRename();

    std::unique_ptr<Ui_ObjectEditorHeader> m_ui;
    WidgetModelConnector *m_connector = nullptr;
};
