/*
 * Ties a preset list and a button to the insertion row of one model. A click asks the model for
 * the row, then makes it current and opens its editor; an editor closed with a revert ends the
 * insertion. Selection queries go to the list, and its selection changes come out as this widget's
 * own signal.
 */
#include "modelgui/librarywidget.h"

#include "modelgui/abstractpresetlistmodel.h"
#include "modelgui/presetlistview.h"
#include "modelgui/qelpalette.h"

#include <QAbstractItemDelegate>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

LibraryWidget::LibraryWidget(AbstractPresetListModel *model, const QIcon &buttonIcon, const QString &buttonText,
                             const QString &buttonToolTip, QWidget *parent)
    : QGroupBox(parent)
    , m_view(new PresetListView(model))
    , m_model(model)
    , m_button(new QPushButton(buttonIcon, buttonText))
{
    m_button->setToolTip(buttonToolTip);
    setStyleSheet(QelPalette::instance()->tableStyleSheet);
    // List and button were made without a parent; adding them to this widget's layout makes the
    // widget their owner.
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_button);

    // Escape in the insertion row's editor takes the row away again.
    connect(m_view->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::RevertModelCache)
                    m_model->endInsertion();
            });
    // This binds to the selection model the view has now; a later setModel() on the view would
    // bring another, unconnected one.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LibraryWidget::selectionChanged);
    connect(m_button, &QPushButton::clicked, this, &LibraryWidget::startInsertion);
}

LibraryWidget::~LibraryWidget() = default;

QList<int> LibraryWidget::currentlySelected() const
{
    return m_view->selectedRows();
}

int LibraryWidget::nItemsSelected() const
{
    return currentlySelected().size();
}

void LibraryWidget::setMultiPresetActions(const QList<QAction *> &actions)
{
    m_view->setMultiPresetActions(actions);
}

void LibraryWidget::setNewPresetButtonEnabled(bool enabled)
{
    m_button->setEnabled(enabled);
}

void LibraryWidget::startInsertion()
{
    const QModelIndex index = m_model->startInsertion();
    m_view->setCurrentIndex(index);
    m_view->edit(index);
}
