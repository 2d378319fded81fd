#include "zubdeviceoverviewdelegate.h"

#include "modelgui/actionpushbutton.h"
#include "modelgui/palette.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QString editorKind(const QModelIndex &index)
{
    return index.data(ZubDeviceOverviewModel::EditorKindRole).toString();
}

// The entry the list showed as the cell's value when it opened, -1 for none.
const char *const ShownEntryProperty = "shownEntry";

bool isValueList(const QModelIndex &index)
{
    return editorKind(index) == QLatin1String("valuelist");
}

// The list offers the cell's entries as they are now; a list that offers them already is left as it is.
void showEntries(QComboBox *combo, const QModelIndex &index)
{
    const QStringList texts = index.data(ZubDeviceOverviewModel::EntriesRole).toStringList();
    const auto values = index.data(ZubDeviceOverviewModel::EntryValuesRole).value<QVector<int>>();
    // Entries without a value cannot be sent to the device.
    const int count = qMin(texts.size(), values.size());
    bool same = combo->count() == count;
    for (int i = 0; same && i < count; ++i)
        same = combo->itemText(i) == texts.at(i) && combo->itemData(i).toInt() == values.at(i);
    if (same)
        return;
    combo->clear();
    for (int i = 0; i < count; ++i)
        combo->addItem(QIcon(), texts.at(i), values.at(i));
}

} // namespace

ZubDeviceOverviewDelegate::ZubDeviceOverviewDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    view->setItemDelegate(this);
}

void ZubDeviceOverviewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    const Qt::ItemFlags flags = index.flags();
    if (!flags.testFlag(Qt::ItemIsEditable))
        opt.state |= QStyle::State_ReadOnly;
    const bool enabled = flags.testFlag(Qt::ItemIsEnabled);
    const QString kind = editorKind(index);

    if (kind.isEmpty() || kind == QLatin1String("valuelist")) {
        QStyledItemDelegate::paint(painter, opt, index);
        if (!enabled)
            closeEditorsForIndex(index);
        return;
    }
    if (kind == QLatin1String("connection")) {
        QStyledItemDelegate::paint(painter, opt, index);
        if (!m_view->indexWidget(index))
            m_view->setIndexWidget(index, createBusyLabel());
        if (auto *label = qobject_cast<QLabel *>(m_view->indexWidget(index))) {
            const bool busy = index.data(ZubDeviceOverviewModel::BusyRole).toBool();
            label->setVisible(busy);
            // Rows stay for the whole run: a hidden animation would go on decoding its frames all the while.
            if (QMovie *movie = label->movie())
                busy ? movie->start() : movie->stop();
        }
        return;
    }
    if (!m_view->indexWidget(index)) {
        const QVariant entries = index.data(ZubDeviceOverviewModel::EntriesRole);
        if (kind == QLatin1String("button")) {
            if (auto *action = entries.value<QAction *>())
                m_view->setIndexWidget(index, createButton(action));
        } else {
            const auto actions = entries.value<QList<QAction *>>();
            if (!actions.isEmpty())
                m_view->setIndexWidget(index, createMenuButton(actions));
        }
    }
    if (QWidget *widget = m_view->indexWidget(index))
        widget->setEnabled(enabled);
}

QWidget *ZubDeviceOverviewDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                 const QModelIndex &index) const
{
    if (!isValueList(index))
        return nullptr;
    auto *combo = new QComboBox(parent);
    showEntries(combo, index);
    combo->setFrame(false);
    // Picking an entry ends the edit at once; losing the focus then commits it.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), combo, &QWidget::close);
    m_openEditors.insert(QPersistentModelIndex(index), combo);
    return combo;
}

void ZubDeviceOverviewDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || !isValueList(index)) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // Showing the cell's value is no pick: it must not close the list.
    const QSignalBlocker blocker(combo);
    // The device's preset list may have been read again since the list opened: an entry's value is a position in
    // it, so a pick from the old entries would reach another preset.
    showEntries(combo, index);
    // The entry of the cell's value (a position among the entry values where the model gives one), or none.
    const QVariant value = index.data(Qt::EditRole);
    const int entry
        = value.isValid() ? combo->findData(value) : combo->findText(index.data(Qt::DisplayRole).toString());
    combo->setCurrentIndex(entry);
    combo->setProperty(ShownEntryProperty, entry);
}

void ZubDeviceOverviewDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || !isValueList(index)) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (combo->currentIndex() < 0)
        return;
    // Recalling the running preset again would discard its live edits: only another pick is sent.
    if (index.column() == ZubDeviceOverviewModel::PresetColumn
        && combo->currentIndex() == combo->property(ShownEntryProperty).toInt())
        return;
    model->setData(index, combo->currentData(), Qt::EditRole);
}

void ZubDeviceOverviewDelegate::closeEditorsForIndex(const QModelIndex &index) const
{
    const auto found = m_openEditors.find(QPersistentModelIndex(index));
    if (found == m_openEditors.end())
        return;
    const QPointer<QWidget> editor = found.value();
    m_openEditors.erase(found);
    if (editor)
        emit const_cast<ZubDeviceOverviewDelegate *>(this)->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QLabel *ZubDeviceOverviewDelegate::createBusyLabel() const
{
    auto *label = new QLabel(m_view);
    auto *movie = new QMovie(QStringLiteral("://resources/minibusy.gif"), QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("padding-right: 5px;"));
    return label;
}

QPushButton *ZubDeviceOverviewDelegate::createButton(QAction *action) const
{
    return new ActionPushButton(action, action->icon());
}

QPushButton *ZubDeviceOverviewDelegate::createMenuButton(const QList<QAction *> &actions) const
{
    auto *button = new QPushButton(Palette::makeIcon(QStringLiteral("gear32"), Palette::LightIcon), QString());
    auto *menu = new QMenu(button);
    menu->addActions(actions);
    button->setMenu(menu);
    return button;
}
