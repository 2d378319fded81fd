#include "modelgui/eqtabledelegate.h"

#include "modelgui/abstracttreetablemodel.h"
#include "modelgui/frequencydoublespinbox.h"
#include "modelgui/qelgui.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

using Roles = AbstractTreeTableModel;

const char JustClicked[] = "justclicked";
const char QualitySteps[] = "qualitySteps";
const char ShownValue[] = "shownValue";

QString editorKind(const QModelIndex &index)
{
    return index.data(Roles::EditorKindRole).toString();
}

bool isRemoveButton(const QModelIndex &index)
{
    return index.data(Roles::ButtonKindRole).toString() == QLatin1String("remove");
}

} // namespace

EqTableDelegate::EqTableDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

QWidget *EqTableDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    QWidget *editor = createPlainEditor(parent, index);
    leaveWithReplacedRows(editor, index);
    if (auto *box = qobject_cast<QAbstractSpinBox *>(editor))
        QelGui::noteTyping(box);
    return editor;
}

QWidget *EqTableDelegate::createPlainEditor(QWidget *parent, const QModelIndex &index) const
{
    const QString kind = editorKind(index);
    if (kind == QLatin1String("valuelist")) {
        auto *box = new QComboBox(parent);
        const QStringList names = index.data(Roles::ValueNamesRole).toStringList();
        const QVariantList values = index.data(Roles::ValueDataRole).toList();
        for (int i = 0; i < names.size(); ++i)
            box->addItem(names[i], values.value(i));
        box->setFrame(false);
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &EqTableDelegate::forceCommit);
        return box;
    }
    if (kind == QLatin1String("scalar")) {
        auto *box = new QDoubleSpinBox(parent);
        box->setMinimum(index.data(Roles::MinimumRole).toDouble());
        box->setMaximum(index.data(Roles::MaximumRole).toDouble());
        const double resolution = index.data(Roles::ResolutionRole).toDouble();
        box->setDecimals(std::max(0, int(std::trunc(-std::log10(resolution)))));
        box->setSingleStep(10.0 * resolution);
        box->setSuffix(index.data(Roles::UnitSuffixRole).toString());
        return box;
    }
    if (kind != QLatin1String("button"))
        qWarning() << "No editor implemented for type" << kind << "in EqTableDelegate!";
    return nullptr;
}

void EqTableDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // Selecting the current entry must not count as a choice.
        const QSignalBlocker blocker(box);
        const QString text = index.data(Qt::DisplayRole).toString();
        box->setCurrentText(text);
        // A value the list leaves out (an order its characteristic does not offer) shows no entry rather than another.
        if (box->currentText() != text)
            box->setCurrentIndex(-1);
        return;
    }
    if (auto *box = qobject_cast<QAbstractSpinBox *>(editor)) {
        // The row is announced changed also for a hover or another of its fields: a box whose cell keeps its value
        // keeps what is being typed into it.
        const QVariant value = index.data(Qt::EditRole);
        const QVariant shown = box->property(ShownValue);
        if (shown.isValid() && shown == value)
            return;
        box->setProperty(ShownValue, value);
        QelGui::takeTyping(box);
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void EqTableDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // A list left without a choice still shows the cell's value: committing it would count as an edit.
        const QVariant chosen = box->currentData(Qt::UserRole);
        if (box->currentIndex() >= 0 && chosen.toString() != index.data(Roles::PlainValueRole).toString())
            model->setData(index, chosen, Qt::EditRole);
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(editor)) {
        if (!button->property(JustClicked).toBool())
            return;
        button->setProperty(JustClicked, false);
        if (isRemoveButton(index))
            model->removeRows(index.row(), 1);
        else if (button->isChecked() != index.data(Qt::DisplayRole).toBool())
            model->setData(index, button->isChecked(), Qt::EditRole);
        return;
    }
    // A box left by Tab or for another control is committed before it reads what was typed (its keyboard tracking
    // is off): the typed number would be lost with the editor.
    bool typed = false;
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor)) {
        if (!spin->keyboardTracking())
            spin->interpretText();
        // Whatever the model makes of the value (kept, corrected or refused), the box shows it next.
        spin->setProperty(ShownValue, QVariant());
        typed = QelGui::takeTyping(spin);
    }
    // The model may hold finer steps than the box shows (half hertz, quarter hundredths of the quality): a box still
    // showing the model's value is no edit, and its rounded value must not replace the model's. The number shown,
    // typed, is one: the band is set to it.
    auto *box = qobject_cast<QDoubleSpinBox *>(editor);
    if (box && !typed && QelGui::showsValue(box, index.data(Qt::EditRole).toDouble()))
        return;
    QStyledItemDelegate::setModelData(editor, model, index);
}

// The cell buttons stay while the table follows new preset states and are placed again on every layout of the table.
// The style's text rectangle that places them needs all of the cell's display data, so it is asked once per cell size.
void EqTableDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    if (m_view->indexWidget(index) != editor) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    const QRect cell = option.rect;
    const quint64 key = (quint64(quint32(cell.width())) << 32) | quint32(cell.height());
    const auto known = m_buttonMargins.constFind(key);
    if (known != m_buttonMargins.constEnd()) {
        editor->setGeometry(cell.marginsRemoved(*known));
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    const QRect placed = editor->geometry();
    m_buttonMargins.insert(key, QMargins(placed.left() - cell.left(), placed.top() - cell.top(),
                                         cell.right() - placed.right(), cell.bottom() - placed.bottom()));
}

void EqTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->fillRect(option.rect, QBrush(background.value<QColor>()));
        painter->restore();
    }
    if (editorKind(index) != QLatin1String("button")) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QWidget *widget = m_view->indexWidget(index);
    if (!widget) {
        widget = createButtonForIndex(index);
        m_view->setIndexWidget(index, widget);
    }
    widget->setEnabled(index.flags().testFlag(Qt::ItemIsEnabled));
    const QVariant value = index.data(Qt::DisplayRole);
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (button && value.type() == QVariant::Bool)
        button->setChecked(value.toBool());
}

namespace {

// The remove picture is a white cross, made for the dark table buttons of the application's style sheet; a table
// without that sheet has the desktop's buttons, light on most desktops, where it would vanish. The cross follows the
// button's colour as polished (style sheet included) and as the desktop's colours change.
class RemoveRowButton : public QPushButton
{
public:
    RemoveRowButton() { pickPicture(); }

protected:
    bool event(QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::PaletteChange || type == QEvent::StyleChange)
            pickPicture();
        return QPushButton::event(event);
    }

private:
    void pickPicture()
    {
        const QString path
            = QelGui::monoPictureOn(palette().color(QPalette::Button), QStringLiteral(":/qel_icons/remove_icon"));
        if (path == m_path)
            return;
        m_path = path;
        setIcon(QelGui::icon(path));
    }

    QString m_path;
};

} // namespace

QAbstractButton *EqTableDelegate::createButtonForIndex(const QModelIndex &index) const
{
    if (isRemoveButton(index)) {
        auto *button = new RemoveRowButton;
        connect(button, &QPushButton::clicked, this, &EqTableDelegate::forceCommit);
        return button;
    }
    auto *box = new QCheckBox;
    connect(box, &QCheckBox::toggled, this, &EqTableDelegate::forceCommit);
    return box;
}

QWidget *EqTableDelegate::createCommittingEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                 const QModelIndex &index) const
{
    const QString kind = editorKind(index);
    const QString unit = index.data(Roles::UnitSuffixRole).toString().trimmed();
    const double minimum = index.data(Roles::MinimumRole).toDouble();
    const double maximum = index.data(Roles::MaximumRole).toDouble();
    QWidget *editor = nullptr;
    if (kind == QLatin1String("scalar") && unit == QLatin1String("Hz")) {
        auto *box = new FrequencyDoubleSpinBox(parent);
        box->setRange(minimum, maximum);
        editor = box;
    } else if (kind == QLatin1String("scalar") && unit.isEmpty()) {
        auto *box = new QDoubleSpinBox(parent);
        box->setDecimals(2);
        box->setProperty(QualitySteps, true);
        box->setRange(minimum, maximum);
        // The step grows with the quality, so that narrow and broad bands are both reached in few steps.
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), box,
                [box] { QelGui::adaptSingleStep(box, QelGui::DefaultQualitySteps); });
        editor = box;
    } else {
        editor = createPlainEditor(parent, index);
    }
    leaveWithReplacedRows(editor, index);
    if (auto *box = qobject_cast<QAbstractSpinBox *>(editor))
        QelGui::noteTyping(box);
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor)) {
        box->setKeyboardTracking(false);
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &EqTableDelegate::forceCommit);
    }
    return editor;
}

void EqTableDelegate::leaveWithReplacedRows(QWidget *editor, const QModelIndex &index) const
{
    const AbstractTreeTableModel *table = AbstractTreeTableModel::behind(index.model());
    if (!editor || !table)
        return;
    // The rows stay when another preset takes them, and with them the open field: what was typed or chosen in it
    // would be written into the band that took its row.
    auto *self = const_cast<EqTableDelegate *>(this);
    connect(table, &AbstractTreeTableModel::presetReplaced, editor,
            [self, editor] { emit self->closeEditor(editor, QAbstractItemDelegate::NoHint); });
}

void EqTableDelegate::setEditorDataQuietly(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QDoubleSpinBox *>(editor);
    if (!box) {
        EqTableDelegate::setEditorData(editor, index);
        return;
    }
    {
        const QSignalBlocker blocker(box);
        EqTableDelegate::setEditorData(editor, index);
    }
    // The blocked value change did not set the box's step, nor a frequency box's unit.
    if (box->property(QualitySteps).toBool())
        QelGui::adaptSingleStep(box, QelGui::DefaultQualitySteps);
    if (auto *frequency = qobject_cast<FrequencyDoubleSpinBox *>(box))
        frequency->followValue();
}

bool EqTableDelegate::eventFilter(QObject *object, QEvent *event)
{
    int key = 0;
    if (event->type() == QEvent::KeyPress)
        key = static_cast<QKeyEvent *>(event)->key();
    const bool handled = QStyledItemDelegate::eventFilter(object, event);
    // The table takes no focus of its own.
    QelGui::keepKeyboardInTableAfterTab(m_view, key);
    return handled;
}

void EqTableDelegate::forceCommit()
{
    auto *widget = qobject_cast<QWidget *>(sender());
    if (!widget)
        return;
    widget->setProperty(JustClicked, true);
    emit commitData(widget);
}
