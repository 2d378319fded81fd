/*
 * Builds the pane that edits one listener object and keeps it in step with the selection. The
 * header's selector reports a row, onObjectSelected turns it into an object and binds the
 * connector to it, and updateUiStructure then shows the shape page for the object's type. The
 * current object is held in a QPointer because it can be destroyed while it is shown, so the slots
 * test it before use. Selection by code, whether from selectObject or after a row insertion, goes
 * through the same selector and takes the same path. The selection signal has to be connected
 * before the header's init, because setting the model there already announces a row.
 */
#include "system/window/listenerobjecteditor.h"

#include "modelgui/qelgui.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/scenariodbmanager.h"
#include "system/views/widgetmodelconnector.h"
#include "system/window/geompageform.h"
#include "system/window/lisoareageompageannularsector.h"
#include "system/window/lisoareageompagerect.h"
#include "system/window/lisoareageompagesector.h"
#include "system/window/lisoareageompagetrapez.h"
#include "system/window/objecteditorheader.h"

#include <QAction>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// Holds the widget tree in plain pointers. Qt's parent relation owns the widgets, so deleting this
// object deletes none of them.
class Ui_ListenerObjectEditor
{
public:
    void setupUi(QWidget *editor)
    {
        editor->setObjectName(QStringLiteral("ListenerObjectEditor"));
        editor->resize(370, 491);
        verticalLayout = new QVBoxLayout(editor);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        headerWidget = new ObjectEditorHeader(editor);
        headerWidget->setObjectName(QStringLiteral("headerWidget"));
        verticalLayout->addWidget(headerWidget);

        basicControlsWidget = new QWidget(editor);
        basicControlsWidget->setObjectName(QStringLiteral("basicControlsWidget"));
        basicControlsWidget->setMinimumSize(100, 100);
        // positionBox parents its label and box to basicControlsWidget, so that widget must exist
        // before the first call below.
        auto *grid = new QGridLayout(basicControlsWidget);
        grid->setObjectName(QStringLiteral("gridLayout_3"));
        grid->setContentsMargins(0, 0, 0, 0);
        for (int column = 0; column < 3; ++column)
            grid->setColumnStretch(column, 1);
        label_2 = new QLabel(basicControlsWidget);
        label_2->setObjectName(QStringLiteral("label_2"));
        grid->addWidget(label_2, 0, 0, 1, 2);
        xBox = positionBox(grid, 1, 0, "horizontalLayout", "label_3", "xBox", label_3);
        yBox = positionBox(grid, 1, 1, "horizontalLayout_2", "label_4", "yBox", label_4);
        zBox = positionBox(grid, 1, 2, "horizontalLayout_3", "label_5", "zBox", label_5);
        // Only the plan view moves x and y.
        zBox->setRange(-1000, 1000);
        label_6 = new QLabel(basicControlsWidget);
        label_6->setObjectName(QStringLiteral("label_6"));
        grid->addWidget(label_6, 2, 0);
        phiBox = positionBox(grid, 3, 0, "horizontalLayout_4", "label_7", "phiBox", label_7);
        // positionBox has set this box up for metres. The range, step and suffix are replaced here
        // by whole degrees, and with wrapping a step up from 360 continues at 0.
        phiBox->setRange(0, 360);
        phiBox->setDecimals(0);
        phiBox->setSingleStep(1);
        phiBox->setWrapping(true);
        phiBox->setSuffix(QStringLiteral("°"));
        verticalLayout->addWidget(basicControlsWidget);

        extraStack = new QStackedWidget(editor);
        extraStack->setObjectName(QStringLiteral("extraStack"));
        // Maximum keeps the stack from growing beyond its size hint; the stretch at the end of the
        // layout takes the spare height instead.
        extraStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        // The four pages are made without a parent. addWidget below hands them to the stack, which
        // then owns them.
        rectPage = new LisoAreaGeomPageRect();
        rectPage->setObjectName(QStringLiteral("rectPage"));
        rectPage->setMinimumHeight(150);
        sectorPage = new LisoAreaGeomPageSector();
        sectorPage->setObjectName(QStringLiteral("sectorPage"));
        annulPage = new LisoAreaGeomPageAnnularSector();
        annulPage->setObjectName(QStringLiteral("annulPage"));
        trapezPage = new LisoAreaGeomPageTrapez();
        trapezPage->setObjectName(QStringLiteral("trapezPage"));
        extraStack->addWidget(rectPage);
        extraStack->addWidget(sectorPage);
        extraStack->addWidget(annulPage);
        extraStack->addWidget(trapezPage);
        extraStack->setCurrentWidget(annulPage);
        verticalLayout->addWidget(extraStack);

        verticalLayout->addWidget(line(editor, "line_2"));
        colourButton = new QPushButton(editor);
        colourButton->setObjectName(QStringLiteral("colourButton"));
        verticalLayout->addWidget(colourButton);
        verticalLayout->addWidget(line(editor, "line_4"));
        createAutoEqButton = new QPushButton(editor);
        createAutoEqButton->setObjectName(QStringLiteral("createAutoEqButton"));
        verticalLayout->addWidget(createAutoEqButton);
        verticalLayout->addStretch(1);
        retranslateUi(editor);
    }

    void retranslateUi(QWidget *editor)
    {
        // The context is given as a literal and must stay as it is: translations are looked up by
        // context and source text together.
        const auto tr = [](const char *text) { return QCoreApplication::translate("ListenerObjectEditor", text); };
        editor->setWindowTitle(tr("Form"));
        label_2->setText(tr("<html><head/><body><p><span style=\" font-size:large; font-weight:600;\">Position (front "
                            "centre)</span></p></body></html>"));
        label_3->setText(tr("x = "));
        label_4->setText(tr("y = "));
        label_5->setText(tr("z = "));
        label_6->setText(tr("<h3>Orientation</h3>"));
        label_7->setText(tr("φ = "));
        colourButton->setText(tr("Change Colour ..."));
        createAutoEqButton->setText(tr("Create Auto EQ for this Object ..."));
    }

    QVBoxLayout *verticalLayout = nullptr;
    ObjectEditorHeader *headerWidget = nullptr;
    QWidget *basicControlsWidget = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *label_5 = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *label_7 = nullptr;
    QDoubleSpinBox *xBox = nullptr;
    QDoubleSpinBox *yBox = nullptr;
    QDoubleSpinBox *zBox = nullptr;
    QDoubleSpinBox *phiBox = nullptr;
    QStackedWidget *extraStack = nullptr;
    LisoAreaGeomPageRect *rectPage = nullptr;
    LisoAreaGeomPageSector *sectorPage = nullptr;
    LisoAreaGeomPageAnnularSector *annulPage = nullptr;
    LisoAreaGeomPageTrapez *trapezPage = nullptr;
    QPushButton *colourButton = nullptr;
    QPushButton *createAutoEqButton = nullptr;

private:
    // Creates a label and a spin box side by side in one grid cell. The box is returned and the
    // label comes back through the reference parameter, so one call fills both members. The range,
    // step and suffix set here suit a position in metres; a caller with another quantity overrides
    // them afterwards.
    QDoubleSpinBox *positionBox(QGridLayout *grid, int row, int column, const char *layoutName, const char *labelName,
                                const char *boxName, QLabel *&label)
    {
        // The layout starts without a parent; grid->addLayout below takes ownership of it.
        auto *layout = new QHBoxLayout();
        layout->setObjectName(QLatin1String(layoutName));
        layout->setSpacing(3);
        label = new QLabel(basicControlsWidget);
        label->setObjectName(QLatin1String(labelName));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *box = new QDoubleSpinBox(basicControlsWidget);
        box->setObjectName(QLatin1String(boxName));
        box->setRange(-GeomPageForm::MaxPlanPosition, GeomPageForm::MaxPlanPosition);
        box->setSingleStep(0.1);
        box->setSuffix(QStringLiteral(" m"));
        layout->addWidget(label);
        layout->addWidget(box);
        grid->addLayout(layout, row, column);
        return box;
    }

    static QFrame *line(QWidget *parent, const char *name)
    {
        auto *frame = new QFrame(parent);
        frame->setObjectName(QLatin1String(name));
        frame->setFrameShape(QFrame::HLine);
        frame->setFrameShadow(QFrame::Plain);
        return frame;
    }
};

// The order in the body matters: fields are bound and signals connected first, then the header is
// given the model, and last the structure is brought up to date.
ListenerObjectEditor::ListenerObjectEditor(ScenarioDbManager *manager, QList<QAction *> addActions, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_ListenerObjectEditor>())
    , m_manager(manager)
    , m_model(manager->listenerObjectsModel())
    , m_cloneAction(new QAction(tr("Clone Current Listener Area"), this))
    , m_connector(new WidgetModelConnector(this))
{
    m_ui->setupUi(this);
    connect(m_cloneAction, &QAction::triggered, this, &ListenerObjectEditor::cloneCurrentArea);
    // addActions is a copy of the caller's list, so the clone action appears in this header's menu
    // without changing the list the caller holds.
    addActions.append(m_cloneAction);

    m_connector->add(QStringLiteral("pos_x"), m_ui->xBox);
    m_connector->add(QStringLiteral("pos_y"), m_ui->yBox);
    m_connector->add(QStringLiteral("pos_z"), m_ui->zBox);
    m_connector->addDirection(QStringLiteral("dir_phi"), m_ui->phiBox);
    // The width of 75 is multiplied by the scaling factor and cut to a whole pixel: a factor of
    // 1.5 gives 112.
    const int width = int(75 * QelGui::computeScalingFactor(this));
    for (QDoubleSpinBox *box : {m_ui->xBox, m_ui->yBox, m_ui->zBox, m_ui->phiBox})
        box->setFixedWidth(width);

    connect(m_ui->headerWidget, &ObjectEditorHeader::objectSelected, this, &ListenerObjectEditor::onObjectSelected);
    // Nothing is updated here after a successful removal. The interface follows through the
    // selector's new row and the object's destroyed signal.
    connect(m_ui->headerWidget, &ObjectEditorHeader::removeRequested, this, [this] {
        if (m_current && !m_current->remove())
            QMessageBox::critical(this, tr("Audience"), tr("The object could not be removed from the project."));
    });
    connect(m_ui->createAutoEqButton, &QPushButton::clicked, this, &ListenerObjectEditor::createAutoEq);
    connect(m_ui->colourButton, &QPushButton::clicked, this, &ListenerObjectEditor::letUserPickColour);

    // From here on onObjectSelected can run, as init sets the selector's model. Everything that
    // slot touches must be ready by now.
    m_ui->headerWidget->init(m_connector, m_model, 2, addActions);
    // Connected after init, so the selector has already handled the insertion itself when this
    // slot picks the new row. Of several rows inserted at once, the first becomes current.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) { m_ui->headerWidget->setCurrentRow(first); });
    // With an empty model no object gets selected and onObjectSelected does not reach its own
    // update, so this call puts the pane into its state without an object.
    updateUiStructure();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
ListenerObjectEditor::~ListenerObjectEditor() = default;

// Moves the selector only; onObjectSelected does the rest when the row changes. Null leaves the
// selection as it is.
void ListenerObjectEditor::selectObject(ListenerObject *object)
{
    if (object)
        m_ui->headerWidget->setCurrentRow(m_model->rowById(object->myId()));
}

AbstractPersistentObject *ListenerObjectEditor::currentObject() const
{
    return m_current.data();
}

void ListenerObjectEditor::cloneCurrentArea()
{
    // A negative result counts as failure. When the clone arrives as an inserted row, the
    // rowsInserted connection makes it current.
    if (m_current && m_model->cloneObject(m_current) < 0)
        QMessageBox::critical(this, tr("Audience"), tr("The clone could not be added to the project."));
}

void ListenerObjectEditor::createAutoEq()
{
    // Zero counts as failure here as well, unlike in cloneCurrentArea, where only a negative
    // result does.
    if (m_current && m_manager->autoEqsModel()->addEqForListenerObject(m_current) <= 0)
        QMessageBox::critical(this, tr("Auto EQ"), tr("The auto EQ could not be added to the project."));
}

void ListenerObjectEditor::letUserPickColour()
{
    if (!m_current)
        return;
    // The dialog runs its own event loop, so the object can be destroyed while it is open. That is
    // why m_current is tested again afterwards. A cancelled dialog returns an invalid colour,
    // which leaves the object unchanged.
    const QColor colour = QColorDialog::getColor(
        m_current->colour(), this, tr("Change Colour of \"%1\"").arg(m_current->getByColId(2).toString()));
    if (colour.isValid() && m_current)
        m_current->setColour(colour);
}

// Makes the object of the given row the current one. A row without an object gives null, which
// empties the pane.
void ListenerObjectEditor::onObjectSelected(int row)
{
    ListenerObject *object = m_model->listenerObject(row);
    // Done ahead of the early return, so the connector is given the object on each announcement,
    // even when the same object is announced again.
    m_connector->setObject(object);
    if (object == m_current.data() && (object || m_current.isNull()))
        return;
    // Removes the connections from the old object to this editor, including both made below.
    // Without this, a colour change of an object no longer shown would still reach the button, and
    // coming back to an object would connect it twice.
    if (m_current)
        disconnect(m_current, nullptr, this, nullptr);
    m_current = object;
    if (object) {
        // QPointer is already null when destroyed is emitted, so updateUiStructure then sees no
        // object, empties the pane and takes the dying object away from the shape pages.
        connect(object, &QObject::destroyed, this, &ListenerObjectEditor::updateUiStructure);
        connect(object, &AbstractPersistentObject::somethingChanged, this, [this](const QString &key) {
            if (key == QLatin1String("colour") && m_current)
                m_ui->colourButton->setIcon(m_current->icon());
        });
    }
    // The pane is complete before showingObject is emitted, so receivers find it already showing
    // the new object.
    updateUiStructure();
    emit showingObject(m_current.data());
}

// Derives the whole state of the pane from m_current and may be called at any time. Type 3, for
// example, gives trapezPage the object and the other pages null, shows the stack and enables
// cloning. Type 0 has no page: the stack is hidden and cloning disabled, but position and
// direction stay editable.
void ListenerObjectEditor::updateUiStructure()
{
    ListenerObject *object = m_current.data();
    m_ui->headerWidget->setObjectEditable(object != nullptr);
    m_ui->createAutoEqButton->setEnabled(object != nullptr);
    m_ui->colourButton->setEnabled(object != nullptr);
    m_ui->basicControlsWidget->setVisible(object != nullptr);

    QWidget *page = nullptr;
    // Separates a type that merely has no page from one this switch does not know. With the latter
    // the basic controls stay visible but are disabled.
    bool known = object != nullptr;
    if (object) {
        switch (object->type()) {
        case 0:
            break;
        case 1:
            page = m_ui->rectPage;
            break;
        case 2:
        case 3:
            page = m_ui->trapezPage;
            break;
        case 4:
            page = m_ui->sectorPage;
            break;
        case 5:
            page = m_ui->annulPage;
            break;
        default:
            known = false;
            break;
        }
    }
    m_ui->basicControlsWidget->setEnabled(known);
    // Each page is set on every call, and those not in use get null, so a hidden page does not go
    // on editing the object shown before.
    m_ui->rectPage->setObject(page == m_ui->rectPage ? object : nullptr);
    m_ui->trapezPage->setObject(page == m_ui->trapezPage ? object : nullptr);
    m_ui->sectorPage->setObject(page == m_ui->sectorPage ? object : nullptr);
    m_ui->annulPage->setObject(page == m_ui->annulPage ? object : nullptr);
    // Without a page the stack keeps its last one and is only hidden.
    if (page)
        m_ui->extraStack->setCurrentWidget(page);
    m_ui->extraStack->setVisible(page != nullptr);
    // Cloning is tied to having a shape page, so it is off for type 0, for unknown types and
    // without an object.
    m_cloneAction->setEnabled(page != nullptr);
    if (!object)
        return;
    m_ui->colourButton->setIcon(object->icon());
    m_connector->updateUi();
}
