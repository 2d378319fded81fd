/*
 * Runs the page with the strips of all inputs and outputs, the link switches between neighbouring
 * inputs and the name of the base preset. The constructor first creates the widgets under fixed
 * object names, then initInputs and initOutputs find them by these names and bind them to the
 * preset, so both steps must spell the names alike. init has to follow, to connect the device and
 * the sync manager. Monitoring data then drives the meters, and a timer clears them when the data
 * stops. Link switches also go through onLinkButtonClicked, which may align the two inputs before
 * the whole preset is sent.
 */
#include "zubcontroller/pctabmain.h"

#include "comm/base/monitoringdata.h"
#include "comm/device.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "modelgui/scalelevelmeter.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubuserpreset.h"
#include "zubcontroller/connectionline.h"
#include "zubcontroller/pchelper.h"
#include "zubcontroller/pcoutputmeterwidget.h"
#include "zubcontroller/syncmanager.h"

#include <QDebug>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <qwt_scale_widget.h>

using namespace TuvTags;

namespace {

constexpr double MeterFloor = -60;
// Ten periods of the controller's monitoring: the amplifier is gone, or no longer asked for levels.
constexpr int MainTabMonitoringSilenceMs = 1000;

// Pairs of input type ids whose inputs may be linked, left channel first. The order counts: 0
// followed by 1 is a pair, 1 followed by 0 is not.
const int StereoPairs[][2] = {{0, 1}, {17, 18}, {3, 4}, {20, 21}, {7, 8}, {23, 24}, {10, 11}, {12, 13}};

QVector<int> toIntVector(const QVariant &value)
{
    // The ids may come as a vector of int or as a general list. A list is converted item by item,
    // where an item that is no number becomes 0; a value that is neither ends up as an empty
    // vector.
    if (value.canConvert<QVector<int>>())
        return value.value<QVector<int>>();
    QVector<int> ids;
    for (const QVariant &v : value.toList())
        ids.append(v.toInt());
    return ids;
}

QVector<int> inputTypeIds(const QVariant &value)
{
    // An empty result means that no types are known: the link checkers then hide a switch that is
    // off, and the labels show "n.a.".
    return value.isValid() ? toIntVector(value) : QVector<int>();
}

UiPresetConnector::Checker linkChecker(int link)
{
    // The link number is captured by value, because the checker runs long after the loop that
    // created it has ended.
    return [link](const UiPresetConnector::PresetProxy &proxy) {
        // A link that is on mirrors every write between its two inputs, whatever they carry since it was switched on
        // (a new base preset, a loaded preset): its switch stays until it is off.
        const bool on = proxy.read(TreeItemAddress {TuvTags::Device, 0, StereoLink, link}).toBool();
        const QVector<int> ids = inputTypeIds(proxy.read(UserPresetContext::keyAddress(UserPresetContext::InputTypes)));
        if (on)
            return UiPresetConnector::Enabled;
        // Both link and link + 1 are used as indexes below, so link 2 needs at least four ids.
        if (ids.size() < link + 2)
            return UiPresetConnector::Hidden;
        return PcTabMain::isStereoPair(ids.at(link), ids.at(link + 1)) ? UiPresetConnector::Enabled
                                                                         : UiPresetConnector::Hidden;
    };
}

QwtScaleWidget *makeScale(QWidget *parent, const QString &name, const QwtScaleDiv &div)
{
    auto *scale = new QwtScaleWidget(QwtScaleDraw::LeftScale, parent);
    scale->setObjectName(name);
    scale->setScaleDraw(new PcHelper::SliderScaleDraw(true));
    scale->setBorderDist(10, 10);
    scale->setScaleDiv(div);
    return scale;
}

QHBoxLayout *scaleAndSlider(QWidget *scale, QWidget *slider)
{
    // The stretches on both sides keep the pair centred in its column, and the zero spacing keeps
    // the ticks right beside the slider.
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch();
    row->addWidget(scale);
    row->addWidget(slider);
    row->addStretch();
    return row;
}

void keepPlaceWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    // Without this a hidden switch would give up its space and the remaining ones would slide away
    // from the inputs they join.
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

PcTabMain::PcTabMain(DevicePreset *preset, SyncManager *syncManager, bool developerMode, QWidget *parent)
    : QWidget(parent)
    , m_syncManager(syncManager)
    , m_preset(preset)
    , m_connector(new UiPresetConnector(preset))
    , m_monitoringSilence(new QTimer(this))
{
    // Every monitoring message restarts the timer, so it fires once, after a full interval without
    // any.
    m_monitoringSilence->setSingleShot(true);
    m_monitoringSilence->setInterval(MainTabMonitoringSilenceMs);
    connect(m_monitoringSilence, &QTimer::timeout, this, &PcTabMain::showNoMonitoring);
    // The order matters: the button used next and all widgets that initInputs and initOutputs look
    // up exist only after this call.
    buildForm();
    m_brokenButton->setVisible(developerMode);
    initInputs();
    initOutputs();
    // The link checkers read the base preset's input types, which change with the base preset without an
    // announcement of their own.
    connect(m_preset, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &address) {
        // The level count is tested first so that lastTag is never asked of an empty address.
        if (address.levelCount() > 0 && address.lastTag() == UserPresetContext::BasePreset)
            m_connector->updateUiFromPreset();
    });
}

PcTabMain::~PcTabMain() = default;

bool PcTabMain::isStereoPair(int left, int right)
{
    for (const auto &pair : StereoPairs) {
        // Only this order is compared; a caller with swapped channels gets false.
        if (pair[0] == left && pair[1] == right)
            return true;
    }
    return false;
}

void PcTabMain::buildForm()
{
    setObjectName(QStringLiteral("PcTabMain"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);

    const QwtScaleDiv div = PcHelper::makeLinearScaleDiv(-80, 20, 10, 1, 3);
    for (int n = 0; n < NInputs; ++n) {
        const QString k = QString::number(n + 1);
        auto *meter = new ScaleLevelMeter(this);
        meter->setObjectName(QStringLiteral("levelMeter") + k);
        meter->setMinimumHeight(150);
        grid->addWidget(meter, 1, n);
        grid->addLayout(scaleAndSlider(makeScale(this, QStringLiteral("scale") + k, div),
                                       PcHelper::makeGainSlider(Qt::Vertical, QStringLiteral("slider") + k, this)),
                        2, n);
        auto *names = new QHBoxLayout;
        auto *label = new QLabel(tr("In %1").arg(n + 1), this);
        label->setObjectName(QStringLiteral("label") + k);
        auto *type = new QLabel(tr("User"), this);
        type->setObjectName(QStringLiteral("typeLabel") + k);
        type->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        names->addWidget(label);
        names->addWidget(type);
        grid->addLayout(names, 3, n);
        grid->addWidget(PcHelper::makeGainBox(QStringLiteral("gainBox") + k, this), 4, n);
    }

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    // The line stands at the fixed column 4 and the outputs start at column 5, which leaves
    // columns 0 to 3 to the input strips. More inputs would need both numbers moved.
    grid->addWidget(line, 0, 4, 5, 1);

    for (int k = 0; k < NOutputs; ++k) {
        const QString n = QString::number(k + 1);
        const int column = 5 + k;
        auto *meter = new PcOutputMeterWidget(this);
        meter->setObjectName(QStringLiteral("outMeterWidget_") + n);
        meter->setMinimumWidth(90);
        // Takes rows 0 and 1, while the input meters start at row 1, because on the left row 0
        // holds the base preset's name.
        grid->addWidget(meter, 0, column, 2, 1);
        auto *scale = makeScale(this, QStringLiteral("outScale") + n, div);
        auto *slider = PcHelper::makeGainSlider(Qt::Vertical, QStringLiteral("outSlider") + n, this);
        grid->addLayout(scaleAndSlider(scale, slider), 2, column);
        auto *label = new QLabel(tr("Out %1").arg(k + 1), this);
        label->setObjectName(QStringLiteral("outLabel") + n);
        grid->addWidget(label, 3, column);
        auto *box = PcHelper::makeGainBox(QStringLiteral("outGainBox") + n, this);
        grid->addWidget(box, 4, column);
        auto *mute = new QPushButton(this);
        mute->setObjectName(QStringLiteral("outMute") + n);
        mute->setCheckable(true);
        mute->setToolTip(tr("Mute Out %1").arg(k + 1));
        mute->setProperty("buttonstyle", QStringLiteral("mute"));
        mute->setStyleSheet(QStringLiteral("margin: 0 auto;"));
        mute->setMinimumHeight(20);
        mute->setMaximumHeight(26);
        QIcon icon(QStringLiteral(":/speaker"));
        // The On state belongs to the checked button, so the crossed symbol shows while the output
        // is muted; the disabled variants keep that distinction.
        icon.addFile(QStringLiteral(":/speakermute"), QSize(), QIcon::Normal, QIcon::On);
        icon.addFile(QStringLiteral(":/speaker-disabled"), QSize(), QIcon::Disabled, QIcon::Off);
        icon.addFile(QStringLiteral(":/speakermute-disabled"), QSize(), QIcon::Disabled, QIcon::On);
        mute->setIcon(icon);
        grid->addWidget(mute, 5, column);
        // Everything but the meter starts disabled, until the checker set in initOutputs finds the
        // output active in the preset. The meter has a checker of its own.
        for (QWidget *w : std::initializer_list<QWidget *> {scale, slider, label, box, mute})
            w->setEnabled(false);
    }

    auto *links = new QHBoxLayout;
    for (int i = 0; i < NLinks; ++i) {
        // Link i joins the inputs numbered i + 1 and i + 2: the first one is made of cl1left,
        // linkButton12 and cl1right. initInputs puts the same names together again.
        const QString a = QString::number(i + 1);
        const QString b = QString::number(i + 2);
        auto *left = new ConnectionLine(this);
        left->setObjectName(QStringLiteral("cl%1left").arg(a));
        left->setMinimumWidth(20);
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("linkButton") + a + b);
        button->setCheckable(true);
        button->setToolTip(tr("Link In %1 & %2").arg(a, b));
        auto *right = new ConnectionLine(this);
        right->setObjectName(QStringLiteral("cl%1right").arg(a));
        right->setMinimumWidth(20);
        links->addWidget(left);
        links->addWidget(button);
        links->addWidget(right);
    }
    grid->addLayout(links, 5, 0, 1, NInputs);

    auto *based = new QHBoxLayout;
    auto *basedLabel = new QLabel(tr("Based on"), this);
    basedLabel->setObjectName(QStringLiteral("label"));
    basedLabel->setStyleSheet(QStringLiteral("margin-top: 2px;"));
    m_basePresetBox = new QLineEdit(this);
    m_basePresetBox->setObjectName(QStringLiteral("basePresetBox"));
    // Read only, because the name is shown from the preset and is not meant to be edited here.
    m_basePresetBox->setReadOnly(true);
    based->addWidget(basedLabel);
    based->addWidget(m_basePresetBox);
    grid->addLayout(based, 0, 0, 1, 3);
    m_brokenButton = new QPushButton(tr("Broken Cmd"), this);
    m_brokenButton->setObjectName(QStringLiteral("brokenButton"));
    grid->addWidget(m_brokenButton, 0, 3);
}

void PcTabMain::initInputs()
{
    const QwtScaleDiv div = PcHelper::makeLinearScaleDiv(-80, 20, 10, 1, 3);
    for (int n = 0; n < NInputs; ++n) {
        const QString k = QString::number(n + 1);
        // The parts are found by the names given in buildForm and used without a further check, so
        // a name changed in one place must be changed in the other.
        auto *scale = part<QwtScaleWidget>(QStringLiteral("scale") + k);
        auto *slider = part<QSlider>(QStringLiteral("slider") + k);
        auto *label = part<QLabel>(QStringLiteral("label") + k);
        auto *type = part<QLabel>(QStringLiteral("typeLabel") + k);
        auto *meter = part<ScaleLevelMeter>(QStringLiteral("levelMeter") + k);
        auto *box = part<QDoubleSpinBox>(QStringLiteral("gainBox") + k);
        // Labels and meters are appended in input order; updateInputTypeLabels and showLevels take
        // the list index as the input number.
        m_typeLabels.append(type);
        m_inputMeters.append(meter);

        meter->setRange(MeterFloor, 0, 7);
        meter->setColorScheme(Palette::LevelLow, Palette::LevelMid, Palette::LevelLimit, 0.67);
        meter->setScaleDraw(new PcHelper::SliderScaleDraw(true));
        meter->setBarWidth(22);
        meter->setCornerRadius(5);
        scale->setScaleDiv(div);

        // The gain address decides for the whole strip: when the preset does not hold it, the
        // controls, labels, scale and meter of this input are all disabled.
        const TreeItemAddress a {TuvTags::Device, 0, Input, n, Gain, 0};
        m_connector->addBoxWithChecker(box, a, ModelGui::disableIfInvalid);
        m_connector->addBoxWithChecker(slider, a, ModelGui::disableIfInvalid);
        PcHelper::setGainSliderTransformations(m_connector, slider);
        for (QWidget *w : std::initializer_list<QWidget *> {scale, label, type, meter}) {
            // These widgets show no preset value, but the checker reads the address of its own
            // widget, so they borrow that of the gain.
            UiPresetConnector::setRelativeBoxAddr(w, a);
            m_connector->addChecker(w, ModelGui::disableIfInvalid);
        }
    }
    m_brokenButton->setIcon(Palette::makeIcon(QStringLiteral("spanner32"), Palette::IconColourScheme(0)));

    for (int i = 0; i < NLinks; ++i) {
        auto *left = part<ConnectionLine>(QStringLiteral("cl%1left").arg(i + 1));
        auto *right = part<ConnectionLine>(QStringLiteral("cl%1right").arg(i + 1));
        left->setDirection(ConnectionLine::RiseLeft);
        right->setDirection(ConnectionLine::RiseRight);
        auto *button = part<QPushButton>(QStringLiteral("linkButton%1%2").arg(i + 1).arg(i + 2));
        for (QWidget *w : std::initializer_list<QWidget *> {left, right, button}) {
            keepPlaceWhenHidden(w);
            // The button and both lines get the same checker, so they appear and vanish together.
            m_connector->addChecker(w, linkChecker(i));
        }
        button->setIcon(Palette::makeIcon(QStringLiteral("basic-link32"), Palette::IconColourScheme(0)));
        m_connector->addBox(button, TreeItemAddress {TuvTags::Device, 0, StereoLink, i});
        // All link buttons share one slot, which reads the link number back from this property of
        // its sender.
        button->setProperty("iLink", i);
        // The signal is clicked and not toggled: it comes only from the user's action, so a preset
        // that changes the button's state does not raise the synchronisation question.
        connect(button, &QPushButton::clicked, this, &PcTabMain::onLinkButtonClicked);
    }
}

void PcTabMain::initOutputs()
{
    for (int k = 0; k < NOutputs; ++k) {
        const QString n = QString::number(k + 1);
        auto *slider = part<QSlider>(QStringLiteral("outSlider") + n);
        auto *box = part<QDoubleSpinBox>(QStringLiteral("outGainBox") + n);
        auto *meter = part<PcOutputMeterWidget>(QStringLiteral("outMeterWidget_") + n);
        m_outputMeters.append(meter);

        const TreeItemAddress active {TuvTags::Device, 0, Output, k, Active, 0};
        // Unlike disableIfInvalid, this checker ignores the widget's own address and reads the
        // output's active flag, so gain, mute, label and scale follow one value. A missing flag
        // counts as inactive.
        const UiPresetConnector::Checker activeChecker = [active](const UiPresetConnector::PresetProxy &proxy) {
            const QVariant value = proxy.read(active);
            return value.isValid() && value.toBool() ? UiPresetConnector::Enabled : UiPresetConnector::Disabled;
        };
        const TreeItemAddress gain {TuvTags::Device, 0, Output, k, Gain, 0};
        m_connector->addBoxWithChecker(box, gain, activeChecker);
        m_connector->addBoxWithChecker(slider, gain, activeChecker);
        m_connector->addBoxWithChecker(part<QPushButton>(QStringLiteral("outMute") + n),
                                       TreeItemAddress {TuvTags::Device, 0, Output, k, Mute, 0}, activeChecker);
        PcHelper::setGainSliderTransformations(m_connector, slider);
        m_connector->addChecker(part<QLabel>(QStringLiteral("outLabel") + n), activeChecker);
        m_connector->addChecker(part<QwtScaleWidget>(QStringLiteral("outScale") + n), activeChecker);

        // The meter is judged by the base preset instead of the active flag: an output switched
        // off in the user preset still shows its level as long as the base preset has it.
        UiPresetConnector::setRelativeBoxAddr(meter, PcHelper::baseOutputGainAddress(k));
        m_connector->addChecker(meter, ModelGui::disableIfInvalid);
    }
}

void PcTabMain::init(::Device *device)
{
    m_device = device;
    // init is to be called once, as a second call would connect everything again and handle each
    // message twice.
    connect(device, &::Device::receivedMonitoringData, this,
            [this](::Device *dev, const MonitoringData &data, int) { displayMonitoringData(dev, data); });
    connect(m_brokenButton, &QPushButton::clicked, m_syncManager, &SyncManager::sendBrokenMsg);
    // The label texts depend on the chosen input and on the base preset's types. This signal
    // covers the first; the connection below covers the second and asks for the current input
    // itself.
    connect(m_syncManager, &SyncManager::userInputChanged, this, &PcTabMain::updateInputTypeLabels);
    connect(m_preset, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &address) {
        if (address.levelCount() > 0 && address.lastTag() == UserPresetContext::BasePreset)
            updateInputTypeLabels(shownUserInput());
    });
    initBasePresetBox();
}

// The input the window shows, as the sync manager has it. The device's data may still hold the one before a write
// they have not been read after; the read that brings the new one then announces no change.
Zub::UserInputType PcTabMain::shownUserInput() const
{
    // Without a sync manager the device is asked directly, which needs m_device to have been set
    // by init.
    return m_syncManager ? m_syncManager->userInput() : Zub::UserInputType(Zub::activeInputIdForDevice(m_device));
}

void PcTabMain::initBasePresetBox()
{
    m_connector->addBox(m_basePresetBox, TreeItemAddress {TuvTags::Device, 0, Base, 0, Name, 0});
}

QString PcTabMain::typeLabelText(int t, Zub::UserInputType userInput, bool *isUserChoice)
{
    const QString n = Zub::nameForUserInput(userInput);
    // These six types follow the input the user has chosen; all others name a fixed hardware
    // input. The optional flag reports which case applied, and updateInputTypeLabels uses it for
    // styling.
    const bool deviceSetting = t == 0 || t == 1 || t == 2 || t == 17 || t == 18 || t == 19;
    if (isUserChoice)
        *isUserChoice = deviceSetting;
    // A type that is missing from the table of names gives an empty text.
    if (!deviceSetting)
        return hardwareInputNames.value(Zub::HardwareInput(t));
    // With the input off there is no channel to tell apart, so the name stands without a number.
    if (userInput == Zub::UserInputOff)
        return n;
    const bool dante = userInput == Zub::UserInputDante12 || userInput == Zub::UserInputDante34;
    // Within these six types, t <= 2 leaves 0, 1 and 2. For them the numbers come from the chosen
    // pair: type 1 reads "Dante 2" with inputs 1 and 2, but "Dante 4" with 3 and 4. Types 17 to 19
    // go on to the suffixes below.
    if (dante && t <= 2) {
        const bool first = userInput == Zub::UserInputDante12;
        if (t == 0)
            return first ? tr("Dante 1") : tr("Dante 3");
        if (t == 1)
            return first ? tr("Dante 2") : tr("Dante 4");
        return first ? tr("Dante 1+2") : tr("Dante 3+4");
    }
    // Holds an entry for each type that counts as a device setting above; a type added there but
    // not here would show the bare input name.
    static const QMap<int, QString> suffixes {{0, QStringLiteral(" 1")}, {1, QStringLiteral(" 2")},
                                              {2, QStringLiteral(" 1+2")}, {17, QStringLiteral(" 3")},
                                              {18, QStringLiteral(" 4")}, {19, QStringLiteral(" 3+4")}};
    return n + suffixes.value(t);
}

void PcTabMain::updateInputTypeLabels(Zub::UserInputType userInput)
{
    const QVector<int> ids
        = inputTypeIds(m_preset->readValue(UserPresetContext::keyAddress(UserPresetContext::InputTypes)));
    for (int j = 0; j < m_typeLabels.size(); ++j) {
        QLabel *label = m_typeLabels.at(j);
        bool userChoice = false;
        // Inputs beyond the list of types read "n.a.", and their flag stays false, so a style left
        // from an earlier preset is taken back.
        label->setText(j < ids.size() ? typeLabelText(ids.at(j), userInput, &userChoice) : tr("n.a."));
        QelGui::setStyleProperty(label, "isUserChoice", userChoice);
    }
}

void PcTabMain::onLinkButtonClicked(bool checked)
{
    // Switching a link off changes no values on the inputs, so there is nothing to ask and only
    // the new state has to go out.
    if (!checked) {
        sendLinksToDevice();
        return;
    }
    // Called other than through a signal there is no sender, and link 0 is assumed.
    const int i = sender() ? sender()->property("iLink").toInt() : 0;
    const TreeItemAddress link {TuvTags::Device, 0, StereoLink, i};
    qDebug() << "Link Button clicked" << i;
    // When the two inputs already agree, neither has to be overwritten and the question is
    // skipped.
    if (!Zub::isSyncNeededForLink(m_preset, i)) {
        sendLinksToDevice();
        return;
    }
    QMessageBox box(QMessageBox::Question, tr("Synchronise Inputs"),
                    tr("Some values on Inputs %1 and %2 differ. Do you want to...").arg(i + 1).arg(i + 2),
                    QMessageBox::NoButton, this);
    QPushButton *forward = box.addButton(tr("Sync Input %1->%2").arg(i + 1).arg(i + 2), QMessageBox::AcceptRole);
    QPushButton *backward = box.addButton(tr("Sync Input %2->%1").arg(i + 1).arg(i + 2), QMessageBox::AcceptRole);
    // Either direction overwrites one input: Return picks neither.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    // A preset recalled on the amplifier meanwhile (its front panel, another client) is read into the window's preset
    // in place of the one asked about: its inputs and link are the amplifier's, and no answer may change them.
    bool replaced = false;
    // The box is the context object, so the connection, which refers to a local variable, does not
    // outlast this call.
    if (m_syncManager)
        connect(m_syncManager, &SyncManager::presetSyncStarted, &box, [&replaced] { replaced = true; });
    // exec runs an event loop of its own: signals from the device and the sync manager are still
    // handled while the question is open, so the preset may be a different one afterwards.
    box.exec();
    // This must be checked before the answer is looked at, since both the copying and the
    // cancelling would write into the new preset.
    if (replaced) {
        qDebug() << "The preset was replaced during the link question; nothing is synchronised";
        return;
    }
    if (box.clickedButton() == forward) {
        // The source comes first: for link 0 the button "Sync Input 1->2" passes 0 and 1, and the
        // other one passes them swapped.
        Zub::resyncInputs(m_preset, i, i + 1);
    } else if (box.clickedButton() == backward) {
        Zub::resyncInputs(m_preset, i + 1, i);
    } else {
        // Off again, as the device has it.
        m_preset->writeValue(link, false);
        return;
    }
    // Sent only after the inputs were aligned, so that the device receives the link and the
    // matching values in one preset.
    sendLinksToDevice();
}

// A link has no live command: the device takes it with the whole preset, as it takes the limiters. Otherwise the
// running preset would lose it at the next synchronisation, and it could not be stored over the active preset.
// Like a live edit, it goes out only while the preset is in step with the device.
void PcTabMain::sendLinksToDevice()
{
    if (!m_syncManager)
        return;
    const LiveSyncer::State state = m_syncManager->liveSyncer()->state();
    // In any other state nothing is sent and no later attempt is noted here; the link just remains
    // in the local preset.
    if (state == LiveSyncer::InSync || state == LiveSyncer::ChangesPending)
        m_syncManager->resyncPresetToDevice();
}

void PcTabMain::displayMonitoringData(::Device *, const MonitoringData &data)
{
    // Each message starts the interval anew, so showNoMonitoring is reached only after a pause of
    // the full length.
    m_monitoringSilence->start();
    PcHelper::showLevels(m_inputMeters, data.inputLevels());
    const QVector<float> out = data.outputLevels();
    // The loop follows the strips, not the data: an output without a level gets 0, which the strip
    // shows as its floor, and a default block, so the data is not asked for a channel beyond its
    // levels.
    for (int k = 0; k < m_outputMeters.size(); ++k)
        m_outputMeters.at(k)->setData(k < out.size() ? out.at(k) : 0,
                                      k < out.size() ? data.signalSummaryExtensionBlock(k)
                                                     : tSignalSummaryExtensionBlock());
}

// The level bars fall back by themselves, the limiter lamps and RMS bars hold what they were given: without
// messages they would go on showing the last one as live.
void PcTabMain::showNoMonitoring()
{
    // The empty list leaves every input meter without a level and so puts it at the floor. The
    // next message fills the meters again and restarts the timer.
    PcHelper::showLevels(m_inputMeters, {});
    for (PcOutputMeterWidget *strip : qAsConst(m_outputMeters))
        strip->setData(0, tSignalSummaryExtensionBlock());
}
