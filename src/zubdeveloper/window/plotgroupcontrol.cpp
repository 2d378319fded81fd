/*
 * Lets the user pick an input and tick the curves to plot for it, and reports both choices through
 * signals. The selector offers input types, so the plotted input is worked out on demand from the
 * shown row and the input last followed from the window; the last announced input is kept to tell
 * real changes from mere row movements. The curve list is rebuilt as a whole: setCurvesList
 * creates the boxes and empty headers, then setHeaders fills the headers in. The set of checked
 * ids outlives the boxes.
 */
#include "zubdeveloper/window/plotgroupcontrol.h"

#include "modelgui/editinputselectormodel.h"
#include "modelgui/qelgui.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "zubdeveloper/window/eqplot.h"
#include "zubdeveloper/window/selectedinputsource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const char *const CurveIdProperty = "curveId";

} // namespace

PlotGroupControl::PlotGroupControl(DevicePreset *preset, SelectedInputSource *window, QWidget *parent)
    : QGroupBox(tr("Curves"), parent)
    , m_inputSelector(new QComboBox(this))
    , m_followButton(new QPushButton(this))
    , m_listWidget(new QWidget)
    , m_window(window)
    , m_preset(preset)
    , m_inputModel(new EditInputSelectorModel(preset, this))
{
    FullCurveId::metaTypeId();
    m_inputSelector->setModel(m_inputModel);
    m_followButton->setIcon(
        QelGui::icon(QelGui::monoPictureOn(m_followButton, QStringLiteral("://resources/mono/circleleft32.png"))));
    m_followButton->setCheckable(true);
    m_followButton->setFixedWidth(24);
    m_followButton->setToolTip(tr("Follow the input selected in the configuration"));

    auto *selectorRow = new QHBoxLayout;
    selectorRow->setContentsMargins(6, 6, 6, 0);
    selectorRow->addWidget(m_followButton);
    selectorRow->addWidget(m_inputSelector);

    auto *scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(m_listWidget);
    m_listLayout = new QVBoxLayout(m_listWidget);
    m_listLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    column->addLayout(selectorRow);
    column->addWidget(scrollArea);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);

    connect(m_inputSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PlotGroupControl::onSelectorRowChanged);
    // Connected after the selector's own handlers, which move its current row first.
    const auto rowsChanging = [this] { m_rowsChanging = true; };
    connect(m_inputModel, &QAbstractItemModel::rowsAboutToBeInserted, this, rowsChanging);
    connect(m_inputModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, rowsChanging);
    connect(m_inputModel, &QAbstractItemModel::rowsInserted, this, &PlotGroupControl::onSelectorRowsChanged);
    connect(m_inputModel, &QAbstractItemModel::rowsRemoved, this, &PlotGroupControl::onSelectorRowsChanged);
    connect(m_followButton, &QPushButton::toggled, this, &PlotGroupControl::checkUpdateInputSelector);
    if (m_window)
        m_window->connectSelectedInputChanged(this, [this] { checkUpdateInputSelector(); });
    m_lastInput = currentInput();
}

// Returns -1 without a preset or when the address does not exist, so a negative type also tells
// that an input is gone.
int PlotGroupControl::inputType(int input) const
{
    const TreeItemAddress address = TreeItemAddress {TuvTags::Device, TuvTags::Input, input}.child(TuvTags::Inputtype);
    return m_preset && m_preset->hasAddress(address) ? m_preset->readValue(address).toInt() : -1;
}

int PlotGroupControl::rowTypeOf(int row) const
{
    return m_inputModel->data(m_inputModel->index(row), Qt::UserRole).toInt();
}

int PlotGroupControl::firstInputOfType(int type) const
{
    const int n = m_preset ? nPresetInputs(m_preset) : 0;
    for (int input = 0; input < n; ++input) {
        if (inputType(input) == type)
            return input;
    }
    return -1;
}

int PlotGroupControl::rowOfInput(int input) const
{
    const int type = inputType(input);
    for (int row = 0; row < m_inputModel->rowCount(); ++row) {
        if (rowTypeOf(row) == type)
            return row;
    }
    return -1;
}

// Worked out afresh on each call. With input types 3, 5, 5 and the row of type 5 shown, the result
// is 2 if input 2 is being followed and 1 otherwise.
int PlotGroupControl::currentInput() const
{
    const int row = m_inputSelector->currentIndex();
    if (row < 0)
        return 0;
    const int type = rowTypeOf(row);
    // The type check keeps a followed input out of the result once the selector shows another
    // type.
    if (m_followedInput >= 0 && inputType(m_followedInput) == type)
        return m_followedInput;
    return std::max(firstInputOfType(type), 0);
}

void PlotGroupControl::onSelectorRowChanged()
{
    // onSelectorRowsChanged catches up once the model is done; handling the row here would forget
    // the followed input.
    if (m_rowsChanging)
        return;
    // A row picked by hand stands for the first input of its type.
    m_followedInput = -1;
    announceCurrentInput();
}

void PlotGroupControl::onSelectorRowsChanged()
{
    m_rowsChanging = false;
    if (m_followedInput >= 0) {
        // The followed input no longer exists, so currentInput falls back to the first input of
        // the shown type.
        if (inputType(m_followedInput) < 0) {
            m_followedInput = -1;
        } else {
            const int row = rowOfInput(m_followedInput);
            // Its new type's row is still to come: the model removes rows before it inserts the new ones.
            if (row < 0)
                return;
            // Unblocked, the row change would reach onSelectorRowChanged, which clears
            // m_followedInput.
            const QSignalBlocker blocker(m_inputSelector);
            m_inputSelector->setCurrentIndex(row);
        }
    }
    // After the early return above, m_lastInput still holds the input from before the removal, so
    // a followed input that only changed its type compares equal here and is not announced again.
    if (currentInput() != m_lastInput)
        announceCurrentInput();
}

// m_lastInput is set before the signal, so a slot that leads back into this class already compares
// with the new input.
void PlotGroupControl::announceCurrentInput()
{
    m_lastInput = currentInput();
    emit currentInputChanged();
}

// Releasing the button changes nothing, so the last followed input stays selected. The selection
// is also left alone when the window has no selected input or the selector has no row for its
// type.
void PlotGroupControl::checkUpdateInputSelector()
{
    if (!m_followButton->isChecked() || !m_window)
        return;
    const int input = m_window->currentlySelectedInput();
    const int row = input >= 0 ? rowOfInput(input) : -1;
    if (row < 0)
        return;
    // Must be read before m_followedInput and the row change, as currentInput depends on both.
    // Going from input 1 to input 2 of the same type leaves the row as it is, so only this
    // comparison notices the change.
    const int before = currentInput();
    m_followedInput = input;
    {
        const QSignalBlocker blocker(m_inputSelector);
        m_inputSelector->setCurrentIndex(row);
    }
    if (currentInput() != before)
        announceCurrentInput();
}

void PlotGroupControl::setCurvesList(const QMultiMap<int, FullCurveId> &curves, const EqPlot *amplitudePlot)
{
    m_checkBoxes.clear();
    m_headers.clear();
    // The old layout takes its nested layouts along; the widgets are the list widget's children.
    const QList<QWidget *> old = m_listWidget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // The layout has to go before its successor is created: a widget accepts a new layout only
    // when it has none.
    delete m_listLayout;
    // Deletes the boxes at once, so this must not run inside a handler of a box's own signal,
    // which includes stateChanged emitted from a toggle.
    qDeleteAll(old);
    m_listLayout = new QVBoxLayout(m_listWidget);
    m_listLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    QSet<FullCurveId> listed;
    const QList<int> keys = curves.uniqueKeys();
    for (const int key : keys) {
        QVBoxLayout *block = m_listLayout;
        if (key >= 0) {
            auto *header = new QLabel(m_listWidget);
            // Headers are counted by block, not by output: keys -1, 0 and 3 give header 0 for
            // output 0 and header 1 for output 3. The entries passed to setHeaders have to follow
            // this order.
            m_headers.append(header);
            m_listLayout->addWidget(header);
            block = new QVBoxLayout;
            block->setContentsMargins(10, 0, 0, 0);
            block->setSpacing(3);
            m_listLayout->addLayout(block);
        }
        // values() lists the newest entry first.
        const QList<FullCurveId> ids = curves.values(key);
        for (const FullCurveId &id : ids) {
            auto *box = new QCheckBox(Zub::legendName(id), m_listWidget);
            if (amplitudePlot)
                box->setIcon(QIcon(amplitudePlot->pixmapForCurveId(id)));
            box->setProperty(CurveIdProperty, QVariant::fromValue(id));
            // Set before the connection below, so restoring a tick does not emit stateChanged.
            box->setChecked(m_checked.contains(id));
            connect(box, &QCheckBox::stateChanged, this, &PlotGroupControl::onCheckboxStateChanged);
            m_checkBoxes.append(box);
            block->addWidget(box);
            listed.insert(id);
        }
        m_listLayout->addSpacing(10);
    }
    m_listLayout->addStretch();
    m_checked.intersect(listed);
}

void PlotGroupControl::setHeaders(const HeaderList &headers)
{
    for (int k = 0; k < m_headers.size(); ++k) {
        const QPair<QString, bool> entry = headers.value(k, qMakePair(QString(), false));
        const bool muted = entry.second;
        QLabel *header = m_headers.at(k);
        // Both arguments are replaced in one pass, so a %2 within an output's name stays as it is;
        // escaping keeps the name from being read as markup.
        header->setText(QStringLiteral("<h3><img src=\"%2\" width=\"16\" height=\"16\"/>&nbsp;%1</h3>")
                            .arg(entry.first.toHtmlEscaped(),
                                 muted ? QStringLiteral("://resources/mono/speakermute32.png")
                                       : QStringLiteral("://resources/mono/speaker32.png")));
        qDebug().noquote() << header->text();
        // The header sits on the desktop's window colour: the dark name colours are for a light window; on a dark one
        // an unmuted name takes the window's own text colour and a muted one a light blue.
        if (!QelGui::isDark(header->palette().color(QPalette::Window)))
            header->setStyleSheet(muted ? QStringLiteral("color: #056a8c;") : QStringLiteral("color: #2b1803"));
        else
            header->setStyleSheet(muted ? QStringLiteral("color: #6eabdd;") : QString());
        header->setToolTip(muted ? tr("%1 is muted").arg(entry.first)
                                 : tr("Select curves to be shown for %1").arg(entry.first));
    }
}

void PlotGroupControl::setCheckedCurves(const QSet<FullCurveId> &checked)
{
    for (QCheckBox *box : qAsConst(m_checkBoxes)) {
        // Without the blocker each changed box would edit m_checked and emit stateChanged by
        // itself.
        const QSignalBlocker blocker(box);
        box->setChecked(checked.contains(box->property(CurveIdProperty).value<FullCurveId>()));
    }
    m_checked = checked;
    emit stateChanged();
}

void PlotGroupControl::onCheckboxStateChanged(int state)
{
    // One slot serves all boxes; the sender's property tells which curve was toggled. Without a
    // box as sender nothing changes.
    const auto *box = qobject_cast<const QCheckBox *>(sender());
    if (!box)
        return;
    const FullCurveId id = box->property(CurveIdProperty).value<FullCurveId>();
    if (state == Qt::Unchecked)
        m_checked.remove(id);
    else if (state == Qt::Checked)
        m_checked.insert(id);
    emit stateChanged();
}
