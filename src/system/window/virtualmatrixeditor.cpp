/*
 * Puts an EQ table above an Add EQ button and points a table model at one matrix's preset at a
 * time. init() ties the parts together and belongs before setObject(): the model feeds the table,
 * the button asks the model for a new EQ, hovering in the plot is passed on to the model, and rows
 * coming, going or being reset decide anew whether the button is enabled. setObject() then only
 * moves the model's address. The column widths follow the table's viewport through an event
 * filter.
 */
#include "system/window/virtualmatrixeditor.h"

#include "editorwidgets/eqgui.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/palette.h"
#include "system/model/presetobject.h"
#include "system/model/virtualmatrixobject.h"
#include "system/window/systemeqtabledelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

class Ui_VirtualMatrixEditor
{
public:
    void setupUi(QWidget *editor)
    {
        if (editor->objectName().isEmpty())
            editor->setObjectName(QStringLiteral("VirtualMatrixEditor"));
        editor->resize(400, 300);
        editor->setWindowTitle(QStringLiteral("Form"));
        verticalLayout = new QVBoxLayout(editor);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        eqTableView = new QTableView(editor);
        eqTableView->setObjectName(QStringLiteral("eqTableView"));
        eqTableView->setProperty("joinWithBelow", true);
        eqTableView->setProperty("hasHeader", true);
        verticalLayout->addWidget(eqTableView);
        addEqButton = new QPushButton(editor);
        addEqButton->setObjectName(QStringLiteral("addEqButton"));
        addEqButton->setProperty("joinWithAbove", true);
        addEqButton->setText(VirtualMatrixEditor::tr("Add EQ"));
        verticalLayout->addWidget(addEqButton);
    }

    QVBoxLayout *verticalLayout = nullptr;
    QTableView *eqTableView = nullptr;
    QPushButton *addEqButton = nullptr;
};

VirtualMatrixEditor::VirtualMatrixEditor(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_VirtualMatrixEditor>())
{
    m_ui->setupUi(this);
    QTableView *view = m_ui->eqTableView;
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->horizontalHeader()->setSectionsClickable(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(25);
    m_ui->addEqButton->setIcon(Palette::makeIcon(QStringLiteral("plus32"), Palette::DarkIcon));
}

// Defined here, where Ui_VirtualMatrixEditor is complete: the header only declares it, and the
// unique_ptr could not delete it there.
VirtualMatrixEditor::~VirtualMatrixEditor() = default;

QTableView *VirtualMatrixEditor::table() const
{
    return m_ui->eqTableView;
}

QPushButton *VirtualMatrixEditor::addButton() const
{
    return m_ui->addEqButton;
}

void VirtualMatrixEditor::init(DynamicEqTableModel *model, EqGui *gui)
{
    m_model = model;
    QTableView *view = m_ui->eqTableView;
    m_delegate = new SystemEqTableDelegate(view);
    view->setModel(model);
    // Watches the viewport, not this widget: the columns share the viewport's width, which also
    // changes when a vertical scroll bar comes or goes.
    view->viewport()->installEventFilter(this);
    view->setItemDelegate(m_delegate);
    // Widths apply only to columns the header already has, so this must follow setModel().
    updateColumnWidths();
    connect(model, &QAbstractItemModel::rowsInserted, this, &VirtualMatrixEditor::updateButtonState);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &VirtualMatrixEditor::updateButtonState);
    connect(model, &QAbstractItemModel::modelReset, this, &VirtualMatrixEditor::updateButtonState);
    connect(m_ui->addEqButton, &QPushButton::clicked, model, &AbstractTreeTableModel::addElement);
    connect(gui, &EqGui::eqHovered, model, &AbstractTreeTableModel::setHoveredEq);
    m_delegate->associateEqGui(gui);
    updateButtonState();
}

void VirtualMatrixEditor::updateColumnWidths()
{
    // Each column gets its fraction rounded to the nearest pixel; the fractions add up to 1. A
    // width of 340 gives 31, 102, 75, 51, 51 and 31, one pixel too many, which brings up no scroll
    // bar because the horizontal one is switched off.
    const int width = m_ui->eqTableView->viewport()->width();
    for (int column = 0; column < int(ColumnFractions.size()); ++column)
        m_ui->eqTableView->setColumnWidth(column, int(std::floor(ColumnFractions[column] * width + 0.5)));
}

void VirtualMatrixEditor::updateButtonState()
{
    m_ui->addEqButton->setEnabled(m_model && m_model->mayAddElement());
}

void VirtualMatrixEditor::setObject(VirtualMatrixObject *object)
{
    // m_object is a QPointer, so a destroyed matrix reads as null and a new one at the same
    // address is not mistaken for it.
    if (object == m_object && object)
        return;
    if (!object) {
        m_object = nullptr;
        return;
    }
    // A project without its preset row has no EQs to show. The table lets go of what it showed: the EQs of the
    // matrix shown before, whose edits would land in that matrix's preset.
    PresetObject *preset = object->presetObject();
    if (!preset) {
        // Left null rather than set to the object: the same matrix passed again once it has a
        // preset is then taken up instead of being skipped as unchanged.
        m_object = nullptr;
        if (m_model)
            m_model->setAddress(nullptr, TreeItemAddress());
        return;
    }
    m_object = object;
    if (m_model)
        m_model->setAddress(preset->preset(), TreeItemAddress {"device", 0, "input", 0});
}

bool VirtualMatrixEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_ui->eqTableView->viewport())
        updateColumnWidths();
    return QWidget::eventFilter(watched, event);
}
