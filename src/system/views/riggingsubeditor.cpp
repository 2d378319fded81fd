#include "system/views/riggingsubeditor.h"

#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/qelgui.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/views/autosplayalgorithm.h"
#include "system/views/autosplaydialog.h"
#include "system/views/componentwidgets.h"
#include "system/views/riggingsubeditorline.h"
#include "system/views/widgetmodelconnector.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Cell
{
    QLayoutItem *item;
    int row, column, rowSpan, columnSpan;
};

// Takes the items of one column from the first row on out of the layout, with their places.
std::vector<Cell> takeColumn(QGridLayout *layout, int column, int firstRow)
{
    std::vector<Cell> cells;
    for (int i = layout->count() - 1; i >= 0; --i) {
        Cell c {nullptr, 0, 0, 0, 0};
        layout->getItemPosition(i, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
        if (c.column == column && c.row >= firstRow) {
            c.item = layout->takeAt(i);
            cells.push_back(c);
        }
    }
    return cells;
}

void setEditable(QAbstractSpinBox *box, bool editable)
{
    box->setReadOnly(!editable);
    box->setButtonSymbols(editable ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    QelGui::forceStyleUpdate(box);
}

} // namespace

RiggingSubEditor::StaggeredLayout::StaggeredLayout()
{
    addWidget(new QLabel(RiggingSubEditor::tr("Component Type")), 0, 0);
    addWidget(new QLabel(RiggingSubEditor::tr("Angle")), 0, 1);
}

void RiggingSubEditor::StaggeredLayout::moveColumnDown(int column)
{
    for (const Cell &c : takeColumn(this, column, 1))
        addItem(c.item, c.row + 2, c.column, c.rowSpan, c.columnSpan);
}

void RiggingSubEditor::StaggeredLayout::addRow(QWidget *container, QWidget *angle)
{
    if (direction == 0) {
        addWidget(angle, nextFreeRow, 1, 2, 1);
        addWidget(container, nextFreeRow + 1, 0, 2, 1);
    } else {
        moveColumnDown(1);
        addWidget(angle, 2, 1, 2, 1);
        moveColumnDown(0);
        addWidget(container, 1, 0, 2, 1);
    }
    nextFreeRow += 2;
}

void RiggingSubEditor::StaggeredLayout::removeCell(int row, int column)
{
    for (int i = 0; i < count(); ++i) {
        int r, c, rs, cs;
        getItemPosition(i, &r, &c, &rs, &cs);
        if (r == row && c == column) {
            // The widget stays: its row owns it.
            delete takeAt(i);
            break;
        }
    }
    for (const Cell &c : takeColumn(this, column, row + 2)) {
        const bool below = c.row < nextFreeRow && (c.row - row) % 2 == 0;
        addItem(c.item, below ? c.row - 2 : c.row, c.column, c.rowSpan, c.columnSpan);
    }
}

void RiggingSubEditor::StaggeredLayout::removeLastRow()
{
    if (direction == 1) {
        removeCell(1, 0);
        removeCell(2, 1);
    } else {
        removeCell(nextFreeRow - 2, 1);
        removeCell(nextFreeRow - 1, 0);
    }
    nextFreeRow -= 2;
}

void RiggingSubEditor::StaggeredLayout::removeAllRows()
{
    while (nextFreeRow > 1)
        removeLastRow();
}

RiggingSubEditor::RiggingSubEditor(QWidget *parent)
    : QWidget(parent)
    , m_countBox(new CautiousSpinBox(this))
    , m_weightBox(new CautiousDoubleSpinBox(this))
    , m_deltaBox(new CautiousDoubleSpinBox(this))
    , m_pinpointBox(new CautiousSpinBox(this))
    , m_manualButton(new QPushButton(tr("Manual Select"), this))
    , m_autoSplayButton(new QPushButton(tr("Auto Splay..."), this))
    , m_layout(new StaggeredLayout)
    , m_binder(new WidgetModelConnector(this))
{
    m_countBox->setMinimum(1);
    // Every count passed on the way to the one typed would be applied: typing 12 over 11 components would first cut
    // the array to one and then grow it back with default cabinets. The count is taken when its edit ends.
    m_countBox->setKeyboardTracking(false);
    ComponentWidgets::setUpWeightBox(m_weightBox);
    m_deltaBox->setReadOnly(true);
    m_deltaBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_deltaBox->setSuffix(QStringLiteral("°"));
    m_deltaBox->setRange(-90, 90);
    m_deltaBox->setDecimals(1);
    m_manualButton->setCheckable(true);
    m_autoSplayButton->setEnabled(false);

    auto *deltaLabel = new QLabel(tr("Delta"), this);
    auto *pinpointLabel = new QLabel(tr("Pinpoint"), this);
    m_pinpointElements = {m_pinpointBox, m_manualButton, m_deltaBox, deltaLabel, pinpointLabel};

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Component Count"), this), 0, 0);
    grid->addWidget(m_countBox, 0, 1);
    grid->addWidget(m_autoSplayButton, 0, 2, 1, 2);
    grid->addWidget(new QLabel(tr("Weight"), this), 1, 0);
    grid->addWidget(m_weightBox, 1, 1);
    grid->addWidget(deltaLabel, 1, 2);
    grid->addWidget(m_deltaBox, 1, 3);
    grid->addWidget(pinpointLabel, 2, 0);
    grid->addWidget(m_pinpointBox, 2, 1);
    grid->addWidget(m_manualButton, 2, 2, 1, 2);
    m_layout->setContentsMargins(0, 6, 0, 0);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSizeConstraint(QLayout::SetMinimumSize);
    main->addWidget(new QLabel(tr("<h3>Rigging</h3>"), this));
    main->addLayout(grid);
    main->addLayout(m_layout);

    m_binder->add(QStringLiteral("calc.n_components_wo_baseframe"), static_cast<QSpinBox *>(m_countBox));
    m_binder->add(QStringLiteral("calc.weight"), static_cast<QDoubleSpinBox *>(m_weightBox));
    m_binder->add(QStringLiteral("calc.delta"), static_cast<QDoubleSpinBox *>(m_deltaBox));
    m_binder->add(QStringLiteral("ls.is_manual_pinpoint"), static_cast<QAbstractButton *>(m_manualButton));
    // Stored from 0, shown from 1. A stored pin the frame no longer has shows the pin the array hangs from.
    m_binder->customSetters.insert(m_pinpointBox, [this](QWidget *widget, const QVariant &value) {
        static_cast<QSpinBox *>(widget)->setValue((isAlive() ? m_system->pinpoint() : value.toInt()) + 1);
    });
    m_binder->addInternal(QStringLiteral("ls.pinpoint"), m_pinpointBox, QOverload<int>::of(&QSpinBox::valueChanged),
                          [](const QWidget *w) { return QVariant(static_cast<const QSpinBox *>(w)->value() - 1); });

    connect(m_autoSplayButton, &QPushButton::clicked, this, &RiggingSubEditor::runAutoSplay);
}

RiggingSubEditor::~RiggingSubEditor()
{
    m_system.clear();
    m_rows.clear();
}

void RiggingSubEditor::init(AutoSplayAlgorithm *autoSplay, ScenarioDbManager *manager)
{
    m_autoSplay = autoSplay;
    m_manager = manager;
    if (autoSplay)
        connect(autoSplay, &AutoSplayAlgorithm::availabilityMayHaveChanged, this,
                &RiggingSubEditor::updateAutoSplayEnabled);
}

void RiggingSubEditor::setObject(LoudspeakerSystemObject *system)
{
    if ((system && system == m_system.data()) || (!system && !isAlive()))
        return;
    // A count still being typed belongs to the array shown so far. Taken only once the box bounds the next array's
    // count, it would be refused or cut where that array holds fewer cabinets.
    m_binder->commitOpenEdit();
    if (m_system)
        disconnect(m_system, nullptr, this, nullptr);
    m_system = system;
    if (isAlive()) {
        updateNMaxComponents();
        connect(system, &AbstractPersistentObject::somethingChanged, this, &RiggingSubEditor::onSystemObjectChanged);
    }
    removeAllRows();
    if (isAlive()) {
        m_layout->direction = m_system->lineArrayDirection();
        adaptComponentsBoxes();
    }
    m_binder->setObject(system);
    m_binder->updateUi();
    updatePinpointElementEnabledState();
    updatePinpointUi();
    updateAutoSplayEnabled();
}

void RiggingSubEditor::forceUpdateTypeSelectors()
{
    if (!isAlive())
        return;
    for (const auto &row : m_rows)
        row->forceUpdateTypeSelector();
}

void RiggingSubEditor::updateNMaxComponents()
{
    const QSignalBlocker blocker(m_countBox);
    // An array whose definition allows no cabinet below its frame takes the box down to 0; the next array's maximum
    // would not raise the minimum again, and a step down would cut that array to its frame.
    const int maximum = std::max(m_system->nMaxComponents(), 0);
    m_countBox->setRange(std::min(1, maximum), maximum);
}

void RiggingSubEditor::removeAllRows()
{
    while (!m_rows.empty())
        removeComponentEdit();
}

void RiggingSubEditor::resetComponentsBoxes()
{
    removeAllRows();
    if (isAlive()) {
        m_layout->direction = m_system->lineArrayDirection();
        adaptComponentsBoxes();
    }
}

void RiggingSubEditor::adaptComponentsBoxes()
{
    if (!isAlive())
        return;
    const int n = m_system->nComponents();
    while (rowCount() < n)
        addComponentEdit();
    while (rowCount() > n)
        removeComponentEdit();
}

void RiggingSubEditor::adaptLayoutDirection()
{
    m_layout->removeAllRows();
    m_layout->direction = isAlive() ? m_system->lineArrayDirection() : m_layout->direction;
    for (const auto &row : m_rows)
        m_layout->addRow(row->containerWidget(), row->angleWidget());
}

void RiggingSubEditor::addComponentEdit()
{
    const int i = rowCount();
    RiggingSubEditorLine *previous = m_rows.empty() ? nullptr : m_rows.back().get();
    LoudspeakerComponentObject *component = m_system->component(i);
    auto row = std::make_unique<RiggingSubEditorLine>(this, previous, component);
    m_rowConnections.push_back(connect(component, &AbstractPersistentObject::somethingChanged, this,
                                       [this, i](const QString &key) {
        if (key != QLatin1String("component_type") || i >= rowCount())
            return;
        m_rows.at(size_t(i))->notifyThisTypeChanged();
        if (i + 1 < rowCount())
            m_rows.at(size_t(i + 1))->notifyPreviousTypeChanged();
    }));
    m_layout->addRow(row->containerWidget(), row->angleWidget());
    m_rows.push_back(std::move(row));
}

void RiggingSubEditor::removeComponentEdit()
{
    if (m_rows.empty())
        return;
    m_layout->removeLastRow();
    disconnect(m_rowConnections.back());
    m_rowConnections.pop_back();
    m_rows.pop_back();
}

void RiggingSubEditor::updatePinpointElementEnabledState()
{
    if (!isAlive())
        return;
    const bool manual = m_system->isManualPinpoint();
    setEditable(m_pinpointBox, manual);
    if (!m_rows.empty())
        setEditable(static_cast<QAbstractSpinBox *>(m_rows.front()->angleWidget()), !manual);
}

void RiggingSubEditor::updatePinpointUi()
{
    if (!isAlive())
        return;
    const int n = m_system->baseFrameDescription().pinPoints.size();
    for (QWidget *element : m_pinpointElements)
        element->setVisible(n > 0);
    if (n > 0) {
        {
            // A stored pin the frame does not have (its definition changed) would be clamped and written back.
            const QSignalBlocker blocker(m_pinpointBox);
            m_pinpointBox->setRange(1, n);
        }
        m_binder->updateUiWidget(m_pinpointBox);
    }
}

void RiggingSubEditor::updateAutoSplayEnabled()
{
    m_autoSplayButton->setEnabled(isAlive() && m_autoSplay && m_autoSplay->canRunForSpeaker(m_system.data()));
}

void RiggingSubEditor::runAutoSplay()
{
    if (!m_manager || !m_autoSplay)
        return;
    AutoSplayDialog dialog(m_manager, m_system.data(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The system may have gone while the dialog was open: the splay then does nothing.
    m_autoSplay->run(m_system.data(), dialog.selectedAreas());
}

void RiggingSubEditor::onSystemObjectChanged(const QString &key)
{
    if (key == QLatin1String("calc.system_type")) {
        if (m_system && m_system->systemCategory() == SpeakerSystemDescription::LineArray) {
            updateNMaxComponents();
            resetComponentsBoxes();
            // Another type stands on another frame, with its own pins or none.
            updatePinpointUi();
            // A new array of its own weight and hang angle, which the system announces under no key of theirs.
            m_binder->updateUi();
        }
    } else if (key == QLatin1String("calc.n_components_wo_baseframe")) {
        adaptComponentsBoxes();
        // The array may stop short of the count entered (nothing may follow its last cabinet) or refuse it. The
        // binder leaves a focused box as typed; the count is taken only when its edit ends, so it shows the array's.
        m_binder->updateUiWidget(m_countBox);
    } else if (key == QLatin1String("calc.base_setup")) {
        // The rows stand where the old direction put them: rebuild them all in the new one.
        adaptLayoutDirection();
        resetComponentsBoxes();
        updatePinpointUi();
        m_binder->updateUi();
    } else if (key == QLatin1String("ls.pos_x") || key == QLatin1String("ls.pos_y")
               || key == QLatin1String("ls.dir_phi")) {
        updateAutoSplayEnabled();
    } else if (key == QLatin1String("ls.is_manual_pinpoint")) {
        updatePinpointElementEnabledState();
    }
}

SpeakerSystemDescription RiggingSubEditor::systemDescription() const
{
    return m_system ? m_system->description() : SpeakerSystemDescription();
}

const SpeakerLibrary *RiggingSubEditor::speakerLib() const
{
    return m_system ? m_system->speakerLib() : nullptr;
}
