/*
 * Draws and edits the cells of a table by the kind the model reports for each: a value list opens
 * a combo box, a button cell holds a lasting push button, and other cells are left to
 * QStyledItemDelegate. A removal runs through the view: the click reaches forceCommit, which marks
 * the button and emits commitData, and the view answers with setModelData and the cell's present
 * index, where the row is removed.
 */
#include "system/window/routingtabledelegate.h"

#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "system/model/routingmodel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Set by forceCommit and cleared in setModelData: tells a commit that came from a click from one
// that did not.
const char JustClicked[] = "justclicked";

QString cellKind(const QModelIndex &index)
{
    return index.data(RoutingModel::EditorKindRole).toString();
}

} // namespace

RoutingTableDelegate::RoutingTableDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

// Texts and values are paired by position; a text without a value gets an invalid one.
QWidget *RoutingTableDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    if (cellKind(index) != QLatin1String("valuelist"))
        return nullptr;
    auto *box = new QComboBox(parent);
    box->setFrame(false);
    const QStringList texts = index.data(RoutingModel::ValueTextsRole).toStringList();
    const QVariantList values = index.data(RoutingModel::ValuesRole).toList();
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(texts[i], values.value(i));
    return box;
}

void RoutingTableDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // A display text that is not in the list gives index -1, and setModelData then writes
        // nothing.
        box->setCurrentIndex(box->findText(index.data(Qt::DisplayRole).toString()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void RoutingTableDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentData(Qt::UserRole), Qt::EditRole);
        return;
    }
    if (auto *button = qobject_cast<QPushButton *>(editor)) {
        if (!button->property(JustClicked).toBool())
            return;
        // Cleared before the removal, so that a refused one leaves no mark behind to remove the
        // row at a later commit.
        button->setProperty(JustClicked, false);
        // The button may belong to a row that has moved since it was made: the index is the cell's now.
        if (!model->removeRows(index.row(), 1))
            QMessageBox::warning(m_view, tr("Routing"), tr("The connection could not be removed from the project."));
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void RoutingTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (cellKind(index) == QLatin1String("button")) {
        QWidget *widget = m_view->indexWidget(index);
        // Made at the first paint of the cell and then owned by the view; later paints find it and
        // just set whether it is enabled.
        if (!widget) {
            widget = createButtonForIndex(index);
            m_view->setIndexWidget(index, widget);
        }
        widget->setEnabled(index.flags().testFlag(Qt::ItemIsEnabled));
        return;
    }
    QStyleOptionViewItem copy(option);
    if (!index.flags().testFlag(Qt::ItemIsEditable))
        copy.state |= QStyle::State_ReadOnly;
    QStyledItemDelegate::paint(painter, copy, index);
}

QPushButton *RoutingTableDelegate::createButtonForIndex(const QModelIndex &) const
{
    auto *button = new QPushButton(Palette::makeIcon(QStringLiteral("minus32"), Palette::LightIcon), QString());
    button->setToolTip(tr("Remove Connection"));
    connect(button, &QPushButton::clicked, this, &RoutingTableDelegate::forceCommit);
    return button;
}

void RoutingTableDelegate::forceCommit()
{
    // Outside a signal call sender() is null, and nothing is committed.
    auto *widget = qobject_cast<QWidget *>(sender());
    if (!widget)
        return;
    widget->setProperty(JustClicked, true);
    emit commitData(widget);
}

bool RoutingTableDelegate::eventFilter(QObject *object, QEvent *event)
{
    const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event)->key() : 0;
    // The base class goes first, since on Tab it commits and closes the editor.
    const bool handled = QStyledItemDelegate::eventFilter(object, event);
    // The table takes no focus of its own.
    QelGui::keepKeyboardInTableAfterTab(m_view, key);
    return handled;
}
