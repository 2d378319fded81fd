/*
 * Shows the EQs or filters of one channel in a table, with a graph above it for EQs only and
 * buttons to add elements and copy them to siblings. init() ties the widget to a preset, a model
 * and a base address; setFilter() can put a RoomEqFilterModel between that model and the views.
 * New elements go to the underlying model even while a filter is shown, and the model's signals
 * refresh the buttons. Column widths are kept as fractions and applied again whenever the table's
 * viewport is resized.
 */
#include "editorwidgets/eqeditor.h"

#include "computation/readboolordefault.h"
#include "editorwidgets/eqgui.h"
#include "editorwidgets/eqtableview.h"
#include "editorwidgets/ewhelpers.h"
#include "editorwidgets/roomeqfiltermodel.h"
#include "modelgui/copyeqstosiblingsdialog.h"
#include "modelgui/eqtabledelegate.h"
#include "modelgui/eqtablemodel.h"
#include "modelgui/measuredheaderview.h"
#include "modelgui/qelgui.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Must equal DynamicFilterTableModel::MaxOrderColumn, and the width lists below must keep that
// model's column order.
constexpr int MaxOrderColumn = 5;

// Fractions of the filter table's columns (active, type, characteristic, frequency, order, maximum order, remove)
// with and without the maximum-order column.
const QList<double> SpecialFilterWidths {0.08, 0.23, 0.23, 0.16, 0.11, 0.11, 0.08};
// Each list adds up to 1.0, so the columns fill the viewport. At 500 pixels the plain list gives
// 40, 140, 120, 100, 60, 0 and 40.
const QList<double> PlainFilterWidths {0.08, 0.28, 0.24, 0.20, 0.12, 0.0, 0.08};

} // namespace

// Builds the widgets and keeps plain pointers to them. The editor is their parent and deletes
// them, so destroying the Form frees no widget.
struct EqEditor::Form
{
    explicit Form(EqEditor *editor)
    {
        editor->setObjectName(QStringLiteral("EqEditor"));
        editor->resize(400, 265);
        editor->setWindowTitle(EqEditor::tr("Form"));
        auto *verticalLayout = new QVBoxLayout(editor);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(2);
        verticalLayout->setContentsMargins(0, 0, 0, 5);

        eqGui = new EqGui(editor);
        eqGui->setObjectName(QStringLiteral("eqGui"));
        eqGui->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        eqGui->setMaximumHeight(300);
        verticalLayout->addWidget(eqGui);

        eqTableView = new EqTableView(editor);
        eqTableView->setObjectName(QStringLiteral("eqTableView"));
        eqTableView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        eqTableView->setMinimumHeight(100);
        verticalLayout->addWidget(eqTableView);

        auto *horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        addEqButton = new QPushButton(EqEditor::tr("Add EQ"), editor);
        addEqButton->setObjectName(QStringLiteral("addEqButton"));
        addEqButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        addEqButton->setIcon(QelGui::icon(QStringLiteral(":/resources/mono/plus32.png")));
        horizontalLayout->addWidget(addEqButton);
        copyButton = new QPushButton(EqEditor::tr("Copy to siblings..."), editor);
        copyButton->setObjectName(QStringLiteral("copyButton"));
        horizontalLayout->addWidget(copyButton);
        verticalLayout->addLayout(horizontalLayout);
    }

    EqGui *eqGui;
    QTableView *eqTableView;
    QPushButton *addEqButton;
    QPushButton *copyButton;
};

EqEditor::EqEditor(QWidget *parent)
    : QWidget(parent)
    , m_form(std::make_unique<Form>(this))
{
    // Column widths follow the table's width; the header texts are measured once rather than at every width.
    auto *header = new MeasuredHeaderView(Qt::Horizontal, m_form->eqTableView);
    header->setHighlightSections(true);
    m_form->eqTableView->setHorizontalHeader(header);
    m_form->eqTableView->setItemDelegate(new EqTableDelegate(m_form->eqTableView));
    EWHelpers::prepareTableView(m_form->eqTableView);
    // The viewport is watched rather than the table because the widths are computed from it: it
    // also changes size when a scroll bar appears or goes.
    m_form->eqTableView->viewport()->installEventFilter(this);
    m_form->eqGui->setGainScale(-20.0, 20.0);
}

EqEditor::~EqEditor()
{
    // The table must let go of the filter model before it is deleted.
    m_form->eqTableView->setModel(nullptr);
}

EqGui *EqEditor::eqGui() const
{
    return m_form->eqGui;
}

QTableView *EqEditor::tableView() const
{
    return m_form->eqTableView;
}

QPushButton *EqEditor::addButton() const
{
    return m_form->addEqButton;
}

QPushButton *EqEditor::copyButton() const
{
    return m_form->copyButton;
}

// Tells the two uses of the editor apart: an EqTableModel gets the graph, while another model gets
// the filter table with its maximum-order column. Without a model the answer is false.
bool EqEditor::isEqModel() const
{
    return qobject_cast<EqTableModel *>(m_model) != nullptr;
}

// Gives an empty list when there is no preset or the preset does not describe the EQ type.
QStringList EqEditor::eqTypeNames() const
{
    const TreeItemDescription *description = m_preset ? m_preset->itemDescriptionByTag(TuvTags::Eqtype) : nullptr;
    return description ? description->valueList() : QStringList();
}

// Call it once per editor: the connections are added without removing earlier ones, so after a
// second call one click would run addElement() twice. A model that is not an EqTableModel also
// needs a non-null preset, because prepareFilterTable() connects to it at once.
void EqEditor::init(DevicePreset *preset, AbstractTreeTableModel *model, const QString &caption,
                    const TreeItemAddress &baseAddress, bool withCopy)
{
    m_preset = preset;
    m_model = model;
    m_caption = caption;
    m_baseAddress = baseAddress;
    m_form->eqTableView->setModel(model);
    m_form->addEqButton->setText(tr("Add %1").arg(caption));
    // isEqModel(), eqTypeNames() and prepareFilterTable() work on the members, which is why those
    // are assigned first.
    if (isEqModel()) {
        m_form->eqGui->init(model, eqTypeNames());
    } else {
        m_form->eqGui->hide();
        prepareFilterTable();
    }
    // Fixed sections cannot be dragged by the user, so the widths change only through code such as
    // updateColumnWidths().
    m_form->eqTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(m_form->addEqButton, &QPushButton::clicked, this, &EqEditor::addElement);
    // Rows that follow a new preset state are answered once, when the model has replaced its preset.
    const auto onRows = [this] {
        if (!m_model->isFollowingPresetChange())
            updateButtonState();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, onRows);
    connect(model, &QAbstractItemModel::rowsRemoved, this, onRows);
    connect(model, &QAbstractItemModel::modelReset, this, &EqEditor::updateButtonState);
    connect(model, &AbstractTreeTableModel::presetReplaced, this, &EqEditor::updateButtonState);
    if (withCopy) {
        m_form->copyButton->setText(tr("Copy %1 to...").arg(caption));
        connect(m_form->copyButton, &QPushButton::clicked, this, &EqEditor::copyEqsToSiblings);
    } else {
        m_form->copyButton->hide();
    }
    // Comes last so that the view and the button connections are already in place when the model
    // receives its address.
    model->setAddress(preset, baseAddress);
}

// The copy button needs a sibling address that exists in the preset. The checks run left to right,
// so a missing preset or an empty base address ends the test before the sibling is formed.
void EqEditor::updateButtonState()
{
    m_form->addEqButton->setEnabled(m_model && m_model->mayAddElement());
    m_form->copyButton->setEnabled(m_preset && !m_baseAddress.isEmpty()
                                   && m_preset->hasAddress(m_baseAddress.sibling(1)));
}

void EqEditor::setFilter(EqFilter filter)
{
    // Stored even if there is no model yet, because addElement() and copyEqsToSiblings() use it
    // too.
    m_filter = filter;
    if (!m_model || (filter != AllEqs && filter != RoomEqs && filter != MasterEqs))
        return;
    // Keeps the old filter model alive until the function returns. By then the table and, for EQs,
    // the graph have been given another model, so neither is switched away from an already deleted
    // one.
    std::unique_ptr<RoomEqFilterModel> previous = std::move(m_filterModel);
    if (filter == AllEqs) {
        m_form->eqTableView->setModel(m_model);
        if (isEqModel())
            m_form->eqGui->init(m_model, eqTypeNames());
        return;
    }
    m_filterModel = std::make_unique<RoomEqFilterModel>(m_model, filter == RoomEqs);
    m_form->eqTableView->setModel(m_filterModel.get());
    if (isEqModel())
        m_form->eqGui->init(m_filterModel.get(), eqTypeNames());
    m_form->eqTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    updateColumnWidths();
}

void EqEditor::addElement()
{
    if (!m_model)
        return;
    // The row counts in the underlying model, not in the filter model the table may be showing, so
    // the follow-up write below goes to m_model as well. A negative row means nothing was added.
    const int row = m_model->addElement();
    if (row < 0)
        return;
    // Gives the new element the same flag value that setFilter() passes to the filter model: true
    // for RoomEqs, false for MasterEqs.
    if (m_filter == RoomEqs || m_filter == MasterEqs) {
        m_model->setChildItemData(row, TuvTags::IsSpecial, m_filter == RoomEqs);
        return;
    }
    const TreeItemAddress channel = m_model->baseAddress();
    const TreeItemAddress flag = channel.child(TuvTags::IirsConfigurable);
    // With all EQs shown, the flag is written only for an output whose preset description has
    // IirsConfigurable. The new element then takes that setting, or false if it cannot be read;
    // otherwise it keeps the value it was created with.
    if (m_filter == AllEqs && !channel.isEmpty() && channel.lastTag() == TuvTags::Output
        && m_preset->presetDescription()->hasAddress(flag))
        m_model->setChildItemData(row, TuvTags::IsSpecial, readBoolOrDefault(m_preset, flag, false));
}

// The dialog is modal, so exec() returns only after it is closed and the stack object outlives its
// use. It also receives the current filter.
void EqEditor::copyEqsToSiblings()
{
    CopyEqsToSiblingsDialog dialog(m_preset, m_baseAddress, m_filter, m_caption, this);
    dialog.exec();
}

void EqEditor::prepareFilterTable()
{
    const TreeItemAddress special = m_baseAddress.child(TuvTags::IsSpecial);
    // A value change matters only at this exact address, whereas a structure or preset change can
    // replace the whole branch and so triggers a fresh look every time.
    connect(m_preset, &DevicePreset::valueChanged, this, [this, special](const TreeItemAddress &address) {
        if (address == special)
            updateMaxOrderColumnState();
    });
    connect(m_preset, &DevicePreset::structureChanged, this, &EqEditor::updateMaxOrderColumnState);
    connect(m_preset, &DevicePreset::presetChanged, this, &EqEditor::updateMaxOrderColumnState);
    updateMaxOrderColumnState();
}

void EqEditor::updateMaxOrderColumnState()
{
    // While the preset lacks the base address, the column and the widths stay as they were.
    if (!m_preset || !m_preset->hasAddress(m_baseAddress))
        return;
    const bool special = readBoolOrDefault(m_preset, m_baseAddress.child(TuvTags::IsSpecial), false);
    m_form->eqTableView->setColumnHidden(MaxOrderColumn, !special);
    // Replaces whatever setColumnWidths() stored, so on a filter table custom widths last only
    // until this runs again.
    m_columnWidths = special ? SpecialFilterWidths : PlainFilterWidths;
    updateColumnWidths();
}

void EqEditor::setColumnWidths(const QList<double> &widths)
{
    m_columnWidths = widths;
    updateColumnWidths();
}

// Without stored fractions the loop does nothing and the table keeps its current widths.
void EqEditor::updateColumnWidths()
{
    const int width = m_form->eqTableView->viewport()->width();
    for (int column = 0; column < m_columnWidths.size(); ++column)
        m_form->eqTableView->setColumnWidth(column, qRound(m_columnWidths[column] * width));
}

bool EqEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form->eqTableView->viewport() && event->type() == QEvent::Resize)
        updateColumnWidths();
    // The resize is only observed: the base class decides whether to consume the event, so the
    // viewport still handles it itself.
    return QWidget::eventFilter(watched, event);
}
