/*
 * Forms the common frame of panes that edit a preset output by output, as tabs or as group boxes
 * stacked in a scroll area. After construction init has to run: it builds the output widgets
 * through the subclass's hooks and connects the preset's signals. From then on reload brings the
 * block overlay, the shown outputs, their titles and the buttons into line with the preset. Adding
 * or removing an output passes through changeOutputLayout, while the copy menu leads through
 * copyIntoRow to the subclass's copyToPreset.
 */
#include "zubdeveloper/window/abstractconfigurationwidget.h"

#include "editorwidgets/configurationglassoverlay.h"
#include "editorwidgets/plusminuswidget.h"
#include "modelgui/qelgui.h"
#include "modelgui/userprompt.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/resourcechecker.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlError>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These two values of the context's device type are the ones for which updatePlusMinusState offers
// the plus and minus buttons.
constexpr int DspModuleDeviceType = 134;
constexpr int GenericDeviceType = 135;

} // namespace

// Builds only the frame. The two flags decide whether the tab widgets and the overlay exist, and
// later code tests those pointers to tell which form the pane has.
AbstractConfigurationWidget::AbstractConfigurationWidget(PresetManager *presetManager, bool withOutputTabs,
                                                         bool withBlockOverlay, QWidget *parent)
    : QWidget(parent)
    , m_scrollArea(new QScrollArea(this))
    , m_copyButton(new QPushButton(this))
    , m_copyMenu(new QMenu(this))
    , m_preset(presetManager->workingPreset())
    , m_presetManager(presetManager)
{
    if (withOutputTabs) {
        m_outputTabs = new QTabWidget(this);
        m_plusMinus = new PlusMinusWidget(m_outputTabs);
        // The tab pages are created as children of this hidden widget, so a page whose output the
        // preset lacks has an owner and stays invisible until reload adds it as a tab.
        m_untabbedPages = new QWidget(this);
        m_untabbedPages->hide();
    }
    if (withBlockOverlay) {
        m_blockOverlay = new ConfigurationGlassOverlay(this);
        m_blockOverlay->hide();
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);
    layout->addWidget(m_copyButton);
    // Leads to eventFilter, which ties the content's width to the viewport; with the horizontal
    // bar switched off, wider content could not be reached.
    m_scrollArea->installEventFilter(this);
    auto *content = new QWidget;
    m_contentLayout = new QVBoxLayout(content);
    m_scrollArea->setWidget(content);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    if (m_outputTabs) {
        m_outputTabs->setCornerWidget(m_plusMinus, Qt::TopRightCorner);
        connect(m_plusMinus, &PlusMinusWidget::plusClicked, this, &AbstractConfigurationWidget::addOutput);
        connect(m_plusMinus, &PlusMinusWidget::minusClicked, this, &AbstractConfigurationWidget::removeOutput);
        connect(m_outputTabs, &QTabWidget::currentChanged, this, &AbstractConfigurationWidget::currentOutputTabChanged);
    }
    if (m_blockOverlay) {
        connect(m_blockOverlay, &ConfigurationGlassOverlay::unblockedByUser, this, [this] {
            // An exception must not pass from a slot into Qt's event loop. If the hook fails,
            // reload asks blockReason again and puts the block back when its cause remains.
            try {
                onUserUnblock();
            } catch (const QelException &e) {
                qWarning() << "Cannot lift the block:" << e.what();
            }
            unblock();
            reload();
        });
    }
    // Filled at each opening, so the entries follow the current preset list and the current output
    // layout.
    connect(m_copyMenu, &QMenu::aboutToShow, this, &AbstractConfigurationWidget::updateCopyMenu);
}

AbstractConfigurationWidget::~AbstractConfigurationWidget() = default;

// To be called once, after construction: a base constructor would not reach the subclass's
// overrides, and a second call would append another set of widgets and connections.
void AbstractConfigurationWidget::init()
{
    if (QWidget *prefix = buildPrefixWidget())
        m_contentLayout->addWidget(prefix);
    if (m_outputTabs) {
        qDebug() << "Init tab widget..";
        m_contentLayout->addWidget(m_outputTabs);
    }
    // Builds the widgets for the largest layout at once, whatever the preset holds now. A change
    // in the number of outputs then only shows or hides them.
    for (int output = 0; output < MaxOutputs; ++output) {
        QWidget *widget = m_outputTabs ? new QWidget(m_untabbedPages)
                                       : new QGroupBox(Zub::nameForOutput(m_preset, output), contentWidget());
        fillOutputGroupWidget(widget, output);
        m_outputWidgets.append(widget);
        if (!m_outputTabs)
            m_contentLayout->addWidget(widget);
    }
    if (QWidget *suffix = buildSuffixWidget())
        m_contentLayout->addWidget(suffix);
    // Takes up the spare height, so the group boxes stay together at the top.
    m_contentLayout->addStretch();
    m_copyButton->setText(copyButtonText());
    m_copyButton->setMenu(m_copyMenu);
    // Runs before the first reload, so a subclass can finish its widgets before reloadOutput is
    // called for them.
    afterOutputWidgetsInitialized();

    connect(m_preset, &DevicePreset::presetChanged, this, &AbstractConfigurationWidget::reload);
    connect(m_preset, &DevicePreset::structureChanged, this, [this](const TreeItemAddress &address) {
        if (address == deviceAddress())
            reload();
    });
    // These values can change an output's name or whether it is displayed but not the number of
    // outputs, so titles and visibility are refreshed without reloading the contents. An input
    // type counts only below an output.
    connect(m_preset, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &address) {
        const QString &tag = address.lastTag();
        if (tag == TuvTags::Virtual || (tag == TuvTags::Inputtype && address.contains(TuvTags::Output)))
            updateChannelLayout();
    });
    // The signals report later changes only; the state that the preset has now must be fetched
    // here.
    reload();
}

QWidget *AbstractConfigurationWidget::contentWidget() const
{
    return m_scrollArea->widget();
}

// Bounded by the widgets as well as by the preset, so it is 0 until init has created them.
int AbstractConfigurationWidget::nShownOutputs() const
{
    return std::min(m_preset->nOutputs(), int(m_outputWidgets.size()));
}

// Brings the whole pane into line with the preset and may run at any time after init.
// updateChannelLayout comes last because it refines what the loops did: a group box shown here is
// hidden again if its output is not displayed.
void AbstractConfigurationWidget::reload()
{
    const Zub::ConfigurationBlockReason reason = blockReason();
    if (reason != Zub::NotBlocked)
        block(reason);
    else
        unblock();

    // A preset may name more outputs than the pane has widgets for; those beyond stay out of the pane.
    const int n = m_preset->nOutputs();
    if (n > MaxOutputs)
        qWarning() << "The pane shows" << MaxOutputs << "of the preset's" << n << "outputs";
    const int shown = nShownOutputs();
    for (int i = 0; i < shown; ++i) {
        reloadOutput(i);
        // Tabs are added in ascending order and removed from the end, so a tab's index is also its
        // output's number. An index at or beyond the count therefore means that the tab is still
        // missing.
        if (m_outputTabs) {
            if (i >= m_outputTabs->count())
                m_outputTabs->addTab(m_outputWidgets.at(i), Zub::nameForOutput(m_preset, i));
        } else if (m_outputsVisible) {
            QelGui::setShown(m_outputWidgets.at(i), true);
        }
    }
    // Runs downwards so that the remaining tabs keep their indices: with four tabs and two
    // outputs, tab 3 goes first, then tab 2. onOutputHidden is called on every reload, also for
    // outputs that were hidden before.
    for (int i = int(m_outputWidgets.size()) - 1; i >= shown; --i) {
        onOutputHidden(i);
        if (m_outputTabs) {
            if (i < m_outputTabs->count())
                m_outputTabs->removeTab(i);
        } else {
            m_outputWidgets.at(i)->hide();
        }
    }
    updatePlusMinusState();
    updateGeneralWidgets();
    updateChannelLayout();
}

void AbstractConfigurationWidget::updateChannelLayout()
{
    const int m = std::min(nPresetOutputs(m_preset), int(m_outputWidgets.size()));
    const QStringList names = Zub::namesForOutputs(m_preset);
    for (int i = 0; i < m; ++i) {
        const QString name = names.value(i);
        const bool displayed = isOutputDisplayed(i);
        // An output that is not displayed keeps its tab, disabled, which preserves the match of
        // tab index and output number. A group box has no such index to keep and is hidden.
        if (m_outputTabs) {
            // A tab bar lays itself out anew on every text set, even an unchanged one.
            if (i < m_outputTabs->count() && m_outputTabs->tabText(i) != name)
                m_outputTabs->setTabText(i, name);
            if (i < m_outputTabs->count() && m_outputTabs->isTabEnabled(i) != displayed)
                m_outputTabs->setTabEnabled(i, displayed);
        } else if (auto *group = qobject_cast<QGroupBox *>(m_outputWidgets.at(i))) {
            group->setTitle(name);
            QelGui::setShown(group, displayed);
        }
    }
    onChannelLayoutChanged();
}

void AbstractConfigurationWidget::updatePlusMinusState()
{
    if (!m_plusMinus)
        return;
    const TreeItemAddress typeAddress = contextAddress().child(ZubPresetContext::DeviceTypeId);
    // A preset without a device type reads as 0, for which no buttons are offered.
    const int deviceType = m_preset->hasAddress(typeAddress) ? m_preset->readValue(typeAddress).toInt() : 0;
    const bool offered = deviceType == DspModuleDeviceType || deviceType == GenericDeviceType;
    m_plusMinus->setVisible(offered);
    if (!offered)
        return;
    const TreeItem *device = m_preset->deviceItem();
    m_plusMinus->setPlusEnabled(device->mayAdd(TuvTags::Output));
    // Virtual outputs count among the outputs, but minus removes a real one: the last real one must stay.
    m_plusMinus->setMinusEnabled(device->mayRemove(TuvTags::Output) && Zub::nRealOutputs(m_preset) > 1);
}

void AbstractConfigurationWidget::addOutput()
{
    qDebug() << "Adding output:" << Zub::nRealOutputs(m_preset) + 1 << "real outputs";
    // The steps are handed over as one change, so they are accepted or refused together. The
    // channel mapping comes last, since it names outputs and needs their final layout, and is
    // generated only for presets of the DSP module type.
    changeOutputLayout(this, m_preset, tr("Add output"), [this] {
        Zub::addRealOutput(m_preset);
        Zub::restoreDefaultXoverLockSetup(m_preset);
        Zub::restoreConsistencyAfterAddingChannels(m_preset);
        if (m_preset->presetTypeId() == ResourceChecker::DspModulePresetType)
            Zub::generateDefaultVk5ChannelMapping(m_preset);
    });
}

void AbstractConfigurationWidget::removeOutput()
{
    qDebug() << "Removing output:" << Zub::nRealOutputs(m_preset) - 1 << "outputs left";
    // The mapping is generated anew after the removal, so that it is made for the outputs that are
    // left.
    changeOutputLayout(this, m_preset, tr("Remove output"), [this] {
        Zub::removeRealOutput(m_preset);
        Zub::restoreDefaultXoverLockSetup(m_preset);
        if (m_preset->presetTypeId() == ResourceChecker::DspModulePresetType)
            Zub::generateDefaultVk5ChannelMapping(m_preset);
    });
}

// Takes parent and preset as arguments instead of using the pane's members. An empty text from
// changeLayoutWholly means that the change went through; otherwise the text is the reason, which
// is logged and shown to the user.
void AbstractConfigurationWidget::changeOutputLayout(QWidget *parent, DevicePreset *preset, const QString &title,
                                                     const std::function<void()> &change)
{
    const QString refused = Zub::changeLayoutWholly(preset, change);
    if (refused.isEmpty())
        return;
    qWarning().noquote() << "Outputs not changed:" << refused;
    QelGui::showPlainTextMessage(parent, QMessageBox::Warning, title,
                                 tr("The preset cannot hold this output layout: its outputs would need more outputs "
                                    "or inputs than the device has. The preset is left as it was.\n\n%1")
                                     .arg(refused));
}

void AbstractConfigurationWidget::updateCopyMenu()
{
    m_copyMenu->clear();
    // Without a project list the menu stays empty.
    const PresetListSqlModel *presets = m_presetManager->presetListModel();
    if (!presets)
        return;
    const Zub::PresetAddr working = m_presetManager->workingPresetAddr();
    for (int row = 0; row < presets->rowCount(); ++row) {
        // The working preset is no target for itself. If it lives in the device, its row does not
        // refer to this list, and all rows are offered.
        if (!working.device && row == working.row)
            continue;
        // A preset's name is free text: its "&" is no shortcut mark.
        QAction *action = m_copyMenu->addAction(QelGui::withoutMnemonics(presets->presetName(row)));
        // The row travels with the action, as onCopyRequested learns only from the sender which
        // entry was chosen.
        action->setData(row);
        const DevicePreset *target = presets->presetRef(row);
        // A preset with another output layout stays in the menu but cannot be chosen.
        action->setEnabled(target && isCopyToPresetOkay(target));
        connect(action, &QAction::triggered, this, &AbstractConfigurationWidget::onCopyRequested);
    }
}

void AbstractConfigurationWidget::onCopyRequested()
{
    // Null unless the slot was reached through an action's signal.
    const auto *action = qobject_cast<const QAction *>(sender());
    if (!action)
        return;
    const int row = action->data().toInt();
    qDebug() << "Copy requested for Preset" << row;
    copyIntoRow(row);
}

// The settings go into a separate preset object, which is saved to its row only after copyToPreset
// has succeeded. A failure halfway therefore leaves the stored preset unchanged.
void AbstractConfigurationWidget::copyIntoRow(int row)
{
    PresetListSqlModel *presets = m_presetManager->presetListModel();
    const QString name = presets ? presets->presetName(row) : QString();
    // A missing list also yields a null copy, so the check below covers both cases and the list
    // may be dereferenced afterwards.
    std::unique_ptr<DevicePreset> copy = presets ? presets->preset(row, false) : nullptr;
    if (!copy) {
        reportFailedCopy(name, tr("The preset could not be read from the project."));
        return;
    }
    try {
        copyToPreset(copy.get());
    } catch (const QelException &e) {
        reportFailedCopy(name, QString::fromLocal8Bit(e.what()));
        return;
    }
    if (!presets->savePresetToRow(row, copy.get()))
        reportFailedCopy(name, presets->lastError().text());
}

void AbstractConfigurationWidget::reportFailedCopy(const QString &presetName, const QString &reason)
{
    qWarning() << "Copy into preset" << presetName << "failed:" << reason;
    QString text = tr("The settings could not be copied into \"%1\".").arg(presetName);
    // An empty or blank reason adds nothing, so the message does not end in an empty line.
    if (!reason.trimmed().isEmpty())
        text += QLatin1Char('\n') + reason.trimmed();
    UserPrompt::current().tell(this, QMessageBox::Warning, tr("Copy Failed"), QelGui::plainForAutoText(text));
}

void AbstractConfigurationWidget::block(Zub::ConfigurationBlockReason reason)
{
    // Logged before the overlay is tested, so a pane without one still reports the reason.
    qDebug() << "Block because" << int(reason);
    if (!m_blockOverlay)
        return;
    // The vertical bar is switched off as long as the overlay is up; unblock lets it appear again
    // as needed.
    setScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_blockOverlay->block(reason);
}

void AbstractConfigurationWidget::unblock()
{
    if (!m_blockOverlay)
        return;
    setScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_blockOverlay->hide();
}

void AbstractConfigurationWidget::setScrollBarPolicy(Qt::ScrollBarPolicy policy)
{
    // The scroll area lays out its bars and viewport anew on every set, even of the policy it has.
    if (m_scrollArea->verticalScrollBarPolicy() != policy)
        m_scrollArea->setVerticalScrollBarPolicy(policy);
}

// Lifts a block whose cause has gone, and never sets one. isHidden is asked because isVisible
// would also be false while the pane itself is not on screen. The full reload also catches up on
// the contents.
void AbstractConfigurationWidget::verifyUnblocked()
{
    if (m_blockOverlay && !m_blockOverlay->isHidden() && blockReason() == Zub::NotBlocked)
        reload();
}

void AbstractConfigurationWidget::updateSize()
{
    if (!m_outputTabs)
        return;
    // A tab widget otherwise takes the size of its largest page. With all pages set to Ignored and
    // only the current one set back to Minimum, its height follows the page in view.
    for (int i = 0; i < m_outputTabs->count(); ++i)
        m_outputTabs->widget(i)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    if (QWidget *current = m_outputTabs->currentWidget()) {
        current->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        current->resize(current->minimumSizeHint());
        current->adjustSize();
    }
}

void AbstractConfigurationWidget::letOutputTabsFillHeight()
{
    // The stretch appended by init has factor 0, so with factor 1 the tabs get the spare height
    // instead. This works only after init has put them into the layout.
    if (m_outputTabs)
        m_contentLayout->setStretchFactor(m_outputTabs, 1);
}

void AbstractConfigurationWidget::goToOutput(int output)
{
    if (m_outputTabs)
        m_outputTabs->setCurrentIndex(output);
}

int AbstractConfigurationWidget::currentOutputTab() const
{
    // -1 stands for the group box form, and for tabs without any page.
    return m_outputTabs ? m_outputTabs->currentIndex() : -1;
}

// Being off is tested first, so an output that is off stays hidden in a pane that hides such
// outputs, whether it is real or virtual.
bool AbstractConfigurationWidget::isOutputDisplayed(int output) const
{
    if (hidesOutputsThatAreOff() && Zub::isOutputOff(m_preset, output))
        return false;
    if (displaysRealOutputsOnly())
        return Zub::isOutputReal(m_preset, output);
    return true;
}

void AbstractConfigurationWidget::setOutputsVisible(bool visible)
{
    if (visible == m_outputsVisible)
        return;
    // Remembered because reload consults it before it shows a group box.
    m_outputsVisible = visible;
    if (m_outputTabs) {
        m_outputTabs->setVisible(visible);
        return;
    }
    // Only group boxes of outputs that the preset has are switched; those beyond stay hidden as
    // reload left them.
    for (int i = 0; i < nShownOutputs(); ++i)
        m_outputWidgets.at(i)->setVisible(visible);
}

void AbstractConfigurationWidget::setCopyButtonVisible(bool visible)
{
    m_copyButton->setVisible(visible);
}

QString AbstractConfigurationWidget::titleForOutput(int output) const
{
    return Zub::nameForOutput(m_preset, output);
}

bool AbstractConfigurationWidget::isCopyToPresetOkay(const DevicePreset *target) const
{
    // Settings go output by output: the real outputs must sit at the same positions in both.
    return target && nPresetOutputs(target) == nPresetOutputs(m_preset)
        && Zub::nVirtualOutputsBelow(target) == Zub::nVirtualOutputsBelow(m_preset);
}

// init adds the returned widget above the outputs; null means that there is none.
QWidget *AbstractConfigurationWidget::buildPrefixWidget()
{
    return nullptr;
}

QWidget *AbstractConfigurationWidget::buildSuffixWidget()
{
    return nullptr;
}

// Called by reload for each widget without an output in the preset, before its tab is removed or
// its box hidden.
void AbstractConfigurationWidget::onOutputHidden(int)
{
}

void AbstractConfigurationWidget::updateGeneralWidgets()
{
}

void AbstractConfigurationWidget::afterOutputWidgetsInitialized()
{
}

// Runs before the overlay is lifted and may throw a QelException, which the caller logs.
void AbstractConfigurationWidget::onUserUnblock()
{
}

// Called at the end of updateChannelLayout, hence also at the end of each reload, when names and
// visibility are settled.
void AbstractConfigurationWidget::onChannelLayoutChanged()
{
}

// Asked on every reload. With this default the pane is never blocked, even if it has an overlay.
Zub::ConfigurationBlockReason AbstractConfigurationWidget::blockReason() const
{
    return Zub::NotBlocked;
}

bool AbstractConfigurationWidget::displaysRealOutputsOnly() const
{
    return false;
}

bool AbstractConfigurationWidget::hidesOutputsThatAreOff() const
{
    return true;
}

void AbstractConfigurationWidget::resizeEvent(QResizeEvent *event)
{
    // The overlay is in no layout, so its size has to follow the pane by hand.
    if (m_blockOverlay)
        m_blockOverlay->setFixedSize(event->size());
    QWidget::resizeEvent(event);
}

bool AbstractConfigurationWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollArea) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::PolishRequest:
        case QEvent::LayoutRequest:
            // These events can change the viewport's width, for instance when the vertical bar
            // appears and narrows it.
            if (QWidget *content = m_scrollArea->widget())
                content->setFixedWidth(m_scrollArea->viewport()->width());
            break;
        default:
            break;
        }
    }
    // The event is only observed and still reaches the scroll area.
    return QWidget::eventFilter(watched, event);
}
