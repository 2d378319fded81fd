/*
 * Edits one auto EQ of the project at a time. The header reports the selected row to
 * onObjectSelected(), which makes that object current and hands it to the connector; from then on
 * the connector carries values between the widgets and the object's keys. The object's change
 * signal redraws the target curve, so an edit travels from widget to object to plot and not
 * straight to the plot. The listener selector needs its own path, because its rows come from a
 * live model while the object stores an id. With no current object the groups are disabled.
 */
#include "system/window/autoeqeditor.h"

#include "modelgui/frequencydoublespinbox.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/scenariodbmanager.h"
#include "system/prediction/autoeqtargetresponseplot.h"
#include "system/views/widgetmodelconnector.h"
#include "system/window/objecteditorheader.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

// Holds plain pointers that have no value until setupUi() has run, so the editor calls that first
// in its constructor. The widgets belong to their Qt parents, not to this class.
class Ui_AutoEqEditor
{
public:
    ObjectEditorHeader *headerWidget;
    QLabel *headingTc;
    QWidget *targetCurveWidget;
    AutoEqTargetResponsePlot *targetResponsePlot;
    FrequencyDoubleSpinBox *hPFreqBox;
    QComboBox *hPCharBox;
    QComboBox *hPOrderBox;
    QDoubleSpinBox *slopeBox;
    FrequencyDoubleSpinBox *lPFreqBox;
    QComboBox *lPCharBox;
    QComboBox *lPOrderBox;
    QLabel *headingSrc;
    QWidget *srcCurveWidget;
    QComboBox *listenerObjectSelector;
    QLabel *headingAlg;
    QWidget *algoWidget;
    QSpinBox *logSmoothingBox;
    QDoubleSpinBox *maxBoostBox;

    void setupUi(QWidget *form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("AutoEqEditor"));
        form->setWindowTitle(tr("Form"));
        form->resize(356, 602);
        auto *layout = new QVBoxLayout(form);
        layout->setObjectName(QStringLiteral("verticalLayout"));

        headerWidget = new ObjectEditorHeader(form);
        headerWidget->setObjectName(QStringLiteral("headerWidget"));
        headerWidget->setMinimumHeight(20);
        layout->addWidget(headerWidget);

        headingTc = heading(form, "headingTc", tr("<h3>Target Curve</h3>"));
        layout->addWidget(headingTc);

        targetCurveWidget = new QWidget(form);
        targetCurveWidget->setObjectName(QStringLiteral("targetCurveWidget"));
        auto *grid = new QGridLayout(targetCurveWidget);
        grid->setContentsMargins(0, 0, 0, 0);
        targetResponsePlot = new AutoEqTargetResponsePlot(targetCurveWidget);
        targetResponsePlot->setObjectName(QStringLiteral("targetResponsePlot"));
        // The fixed policy and equal minimum and maximum keep the plot at 120 pixels, so extra
        // height goes to the spacer at the bottom of the form.
        targetResponsePlot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        targetResponsePlot->setMinimumHeight(120);
        targetResponsePlot->setMaximumHeight(120);
        grid->addWidget(targetResponsePlot, 0, 0, 1, 2);
        auto *hp = new QFormLayout;
        hPFreqBox = frequencyBox(targetCurveWidget, "hPFreqBox");
        hPCharBox = combo(targetCurveWidget, "hPCharBox", characteristics());
        hPOrderBox = combo(targetCurveWidget, "hPOrderBox", orders());
        slopeBox = new QDoubleSpinBox(targetCurveWidget);
        slopeBox->setObjectName(QStringLiteral("slopeBox"));
        slopeBox->setDecimals(1);
        // The range is symmetric, so the target may tilt down or up by the same amount.
        slopeBox->setRange(-AutoEqObject::MaxSlopeDbOctave, AutoEqObject::MaxSlopeDbOctave);
        slopeBox->setSingleStep(0.1);
        slopeBox->setSuffix(tr(" dB/Oct"));
        hp->addRow(tr("HP Freq."), hPFreqBox);
        hp->addRow(tr("HP Char."), hPCharBox);
        hp->addRow(tr("HP Order"), hPOrderBox);
        hp->addRow(tr("Slope"), slopeBox);
        grid->addLayout(hp, 1, 0);
        auto *lp = new QFormLayout;
        lPFreqBox = frequencyBox(targetCurveWidget, "lPFreqBox");
        lPCharBox = combo(targetCurveWidget, "lPCharBox", characteristics());
        lPOrderBox = combo(targetCurveWidget, "lPOrderBox", orders());
        lp->addRow(tr("LP Freq."), lPFreqBox);
        lp->addRow(tr("LP Char."), lPCharBox);
        lp->addRow(tr("LP Order"), lPOrderBox);
        // This column has three rows against four on the left; aligned to the top, its frequency,
        // characteristic and order rows stay level with their counterparts.
        grid->addLayout(lp, 1, 1, Qt::AlignTop);
        layout->addWidget(targetCurveWidget);
        layout->addItem(new QSpacerItem(20, 12, QSizePolicy::Minimum, QSizePolicy::Fixed));

        headingSrc = heading(form, "headingSrc", tr("<h3>Source Curve</h3>"));
        layout->addWidget(headingSrc);
        srcCurveWidget = new QWidget(form);
        srcCurveWidget->setObjectName(QStringLiteral("srcCurveWidget"));
        auto *src = new QVBoxLayout(srcCurveWidget);
        src->setContentsMargins(0, 0, 0, 0);
        listenerObjectSelector = new QComboBox(srcCurveWidget);
        listenerObjectSelector->setObjectName(QStringLiteral("listenerObjectSelector"));
        src->addWidget(listenerObjectSelector);
        src->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        layout->addWidget(srcCurveWidget);

        headingAlg = heading(form, "headingAlg", tr("<h3>Algorithm</h3>"));
        layout->addWidget(headingAlg);
        algoWidget = new QWidget(form);
        algoWidget->setObjectName(QStringLiteral("algoWidget"));
        auto *algo = new QFormLayout(algoWidget);
        algo->setContentsMargins(0, 0, 0, 0);
        logSmoothingBox = new QSpinBox(algoWidget);
        logSmoothingBox->setObjectName(QStringLiteral("logSmoothingBox"));
        // The number is the denominator of the bandwidth: 3 reads as "1 / 3 Octave", and a larger
        // number means a narrower smoothing.
        logSmoothingBox->setRange(AutoEqObject::MinSmoothingFraction, AutoEqObject::MaxSmoothingFraction);
        logSmoothingBox->setPrefix(tr("1 / "));
        logSmoothingBox->setSuffix(tr(" Octave "));
        maxBoostBox = new QDoubleSpinBox(algoWidget);
        maxBoostBox->setObjectName(QStringLiteral("maxBoostBox"));
        maxBoostBox->setDecimals(1);
        maxBoostBox->setRange(AutoEqObject::MinMaxBoostDb, AutoEqObject::MaxMaxBoostDb);
        maxBoostBox->setSuffix(tr(" dB"));
        algo->addRow(tr("Smoothing"), logSmoothingBox);
        algo->addRow(tr("Max Boost"), maxBoostBox);
        layout->addWidget(algoWidget);
        layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }

private:
    // This class is no QObject and has no tr() of its own. The context must stay the editor's
    // class name, or the translations are no longer found.
    static QString tr(const char *text) { return QCoreApplication::translate("AutoEqEditor", text); }

    // The position in this list becomes the item data set in the editor's constructor: Critical 0,
    // Bessel 1, Butterworth 2, Linkwitz-Riley 3. Inserting or reordering entries therefore changes
    // the number that belongs to a name.
    static QStringList characteristics()
    {
        return {tr("Critical"), tr("Bessel"), tr("Butterworth"), tr("Linkwitz-Riley")};
    }
    static QStringList orders() { return {tr("12 dB/Oct"), tr("24 dB/Oct"), tr("36 dB/Oct"), tr("48 dB/Oct")}; }

    static QLabel *heading(QWidget *parent, const char *name, const QString &text)
    {
        auto *label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::RichText);
        label->setText(text);
        return label;
    }
    static FrequencyDoubleSpinBox *frequencyBox(QWidget *parent, const char *name)
    {
        auto *box = new FrequencyDoubleSpinBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        // The limits come from the object class, so the box cannot offer a frequency outside the
        // range defined there.
        box->setRange(AutoEqObject::MinCutOffHz, AutoEqObject::MaxCutOffHz);
        return box;
    }
    static QComboBox *combo(QWidget *parent, const char *name, const QStringList &items)
    {
        auto *box = new QComboBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        return box;
    }
};

AutoEqEditor::AutoEqEditor(ScenarioDbManager *manager, QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui_AutoEqEditor)
    , m_manager(manager)
    , m_model(manager->autoEqsModel())
    , m_connector(new WidgetModelConnector(this))
{
    m_ui->setupUi(this);
    // The filter order: 12 dB per octave per second order.
    for (QComboBox *box : {m_ui->hPOrderBox, m_ui->lPOrderBox}) {
        // The data is derived from the position: index 0, "12 dB/Oct", gets order 2, index 1 gets
        // 4 and index 3, "48 dB/Oct", gets 8. The list in orders() must keep its even steps for
        // this to hold.
        for (int i = 0; i < box->count(); ++i)
            box->setItemData(i, 2 * i + 2);
    }
    for (QComboBox *box : {m_ui->hPCharBox, m_ui->lPCharBox}) {
        for (int i = 0; i < box->count(); ++i)
            box->setItemData(i, i);
    }
    ListenerObjectsModel *listeners = manager->listenerObjectsModel();
    m_ui->listenerObjectSelector->setModel(listeners);
    m_ui->listenerObjectSelector->setModelColumn(2);
    // Made after the selector's own: it picks the first row of a list that was empty, or a neighbour of a removed row,
    // by itself, a source the auto EQ does not have.
    connect(listeners, &QAbstractItemModel::rowsInserted, this, &AutoEqEditor::updateListenerObjectSelector);
    connect(listeners, &QAbstractItemModel::rowsRemoved, this, &AutoEqEditor::updateListenerObjectSelector);
    connect(listeners, &QAbstractItemModel::modelReset, this, &AutoEqEditor::updateListenerObjectSelector);

    m_connector->add(QStringLiteral("low_cut_off_filter_char"), m_ui->hPCharBox);
    m_connector->add(QStringLiteral("low_cut_off_freq"), m_ui->hPFreqBox);
    m_connector->add(QStringLiteral("low_cut_off_order"), m_ui->hPOrderBox);
    m_connector->add(QStringLiteral("high_cut_off_filter_char"), m_ui->lPCharBox);
    m_connector->add(QStringLiteral("high_cut_off_freq"), m_ui->lPFreqBox);
    m_connector->add(QStringLiteral("high_cut_off_order"), m_ui->lPOrderBox);
    m_connector->add(QStringLiteral("slope_db_octave"), m_ui->slopeBox);
    m_connector->add(QStringLiteral("log_smooth_bw_oct_fraction"), m_ui->logSmoothingBox);
    m_connector->add(QStringLiteral("max_boost_db"), m_ui->maxBoostBox);
    // The listener objects model shows names; the key holds the object's id, so the selector maps rows to ids.
    m_connector->customSetters.insert(m_ui->listenerObjectSelector, [listeners](QWidget *w, const QVariant &id) {
        static_cast<QComboBox *>(w)->setCurrentIndex(id.isNull() ? -1 : listeners->rowById(id.toInt()));
    });
    // activated() is emitted for a choice by the user and not for setCurrentIndex(). Selecting a
    // row from code, as the setter above does, is therefore never written back to the object as if
    // the user had chosen it.
    m_connector->addInternal(QStringLiteral("listener_object_id"), m_ui->listenerObjectSelector,
                             QOverload<int>::of(&QComboBox::activated),
                             WidgetModelConnector::ReadFunction([listeners](const QWidget *w) {
                                 // With no row selected there is no listener object, and the key
                                 // is given a null value, the counterpart of the -1 above.
                                 const ListenerObject *object = listeners->listenerObject(
                                     static_cast<const QComboBox *>(w)->currentIndex());
                                 return object ? QVariant(object->myId()) : QVariant();
                             }));

    connect(m_ui->headerWidget, &ObjectEditorHeader::objectSelected, this, &AutoEqEditor::onObjectSelected);
    connect(m_ui->headerWidget, &ObjectEditorHeader::removeRequested, this, [this] {
        if (AutoEqObject *object = m_current.data(); object && !object->remove())
            QMessageBox::critical(this, tr("Auto EQ"), tr("The auto EQ could not be removed from the project."));
    });
    auto *add = new QAction(tr("... new Auto EQ"), this);
    connect(add, &QAction::triggered, this, [this] {
        // Zero counts as a failure here, as do negative results. On success nothing needs doing,
        // since the rowsInserted handler below selects the new row.
        if (m_model->addDefaultEq() <= 0)
            QMessageBox::critical(this, tr("Auto EQ"), tr("The auto EQ could not be added to the project."));
    });
    // objectSelected is connected before this call, so a selection signalled while the header is
    // set up already reaches the editor.
    m_ui->headerWidget->init(m_connector, m_model, AutoEqObject::NameColumn, {add});
    // Reacts to rows from every source, not just the action above. When several rows arrive at
    // once, the first of them becomes current.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) { m_ui->headerWidget->setCurrentRow(first); });
    updateUiStructure();
}

AutoEqEditor::~AutoEqEditor()
{
    // Frees the set of pointers; the widgets are deleted by their parents when the base class is
    // destroyed.
    delete m_ui;
}

// Switches the editor to the object of the given row, or to none when the model has no object
// there. The connector is told even if the object is the same; the rest is skipped then, which
// also keeps the signals below from being connected twice.
void AutoEqEditor::onObjectSelected(int row)
{
    AutoEqObject *object = m_model->autoEqObject(row);
    m_connector->setObject(object);
    if (m_current.data() == object)
        return;
    // Cuts the old object's signals to this editor, so later changes to it no longer redraw the
    // plot. Connections to other receivers stay.
    if (m_current)
        disconnect(m_current.data(), nullptr, this, nullptr);
    m_current = object;
    if (object) {
        // Qt clears a QPointer before it emits destroyed(), so updateUiStructure() already finds
        // no current object and disables the groups without touching the dying one.
        connect(object, &QObject::destroyed, this, &AutoEqEditor::updateUiStructure);
        connect(object, &AbstractPersistentObject::somethingChanged, this, &AutoEqEditor::updateTargetResponse);
    }
    updateUiStructure();
}

void AutoEqEditor::updateUiStructure()
{
    const bool has = !m_current.isNull();
    // The list type is spelled out because the members are labels and plain widgets, from which no
    // common element type could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui->headingSrc, m_ui->headingAlg, m_ui->headingTc,
                                                       m_ui->targetCurveWidget, m_ui->algoWidget,
                                                       m_ui->srcCurveWidget})
        w->setEnabled(has);
    m_ui->headerWidget->setObjectEditable(has);
    if (!has)
        return;
    // Reached with a current object only: the widgets take its values first, then the plot is
    // drawn from its configuration.
    m_connector->updateUi();
    updateTargetResponse();
}

void AutoEqEditor::updateTargetResponse()
{
    if (AutoEqObject *object = m_current.data())
        m_ui->targetResponsePlot->showTargetResponse(object->autoEqConfig());
    else
        m_ui->targetResponsePlot->hideCurve();
}

// Goes through the header, so that its selection and the editor stay in step; the object arrives
// back through onObjectSelected(). A null object leaves the present selection as it is.
void AutoEqEditor::selectObject(AutoEqObject *object)
{
    if (object)
        m_ui->headerWidget->setCurrentRow(m_model->rowById(object->myId()));
}

void AutoEqEditor::updateListenerObjectSelector()
{
    // The connector sets the row from the stored id again. If the source was in row 2 and a
    // listener is inserted above it, the selector has to move to row 3 to show the same one.
    if (m_current)
        m_connector->updateUiWidget(m_ui->listenerObjectSelector);
    else
        m_ui->listenerObjectSelector->setCurrentIndex(-1);
}
