/*
 * Offers the curves of a measurement list in a combo box and hands out the picked one scaled by a
 * gain. Whatever changes the result, be it the pick, the switch or the gain, ends in curveChanged,
 * after which a listener reads currentCurve(). The switch follows the pick: choosing a curve turns
 * it on, losing the last one turns it off. A reset of the list is bracketed by m_reloading, and
 * the pick is carried across it by measurement id, since row numbers may shift.
 */
#include "zubdeveloper/project/extracurvepicker.h"

#include "modelgui/qelgui.h"
#include "zubdeveloper/project/measurementimportui.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

ExtraCurvePicker::ExtraCurvePicker(MeasurementListModel *model, QWidget *parent)
    : QGroupBox(parent)
    , m_curveId(Zub::Extra, FullCurveId::Input, 0)
    , m_model(model)
    , m_checkBox(new QCheckBox(this))
    , m_curveSelector(new QComboBox(this))
    , m_newButton(new QPushButton(this))
    , m_offsetGainLabel(new QLabel(tr("Offset Gain"), this))
    , m_offsetGainBox(new QDoubleSpinBox(this))
    , m_import(&MeasurementImportUI::importMeasurementFromUserFile)
{
    setObjectName(QStringLiteral("ExtraCurvePicker"));
    setTitle(tr("Extra Curve"));
    resize(298, 83);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_checkBox->setEnabled(false);
    m_curveSelector->setObjectName(QStringLiteral("curveSelector"));
    m_newButton->setObjectName(QStringLiteral("newButton"));
    m_newButton->setIcon(
        QelGui::icon(QelGui::monoPictureOn(m_newButton, QStringLiteral(":/resources/mono/plus32.png"))));
    m_newButton->setToolTip(tr("Add new Curve from file..."));
    m_offsetGainLabel->setObjectName(QStringLiteral("offsetGainLabel"));
    m_offsetGainBox->setObjectName(QStringLiteral("offsetGainBox"));
    m_offsetGainBox->setDecimals(1);
    m_offsetGainBox->setRange(-99.9, 99.9);
    m_offsetGainBox->setSuffix(QStringLiteral(" dB"));
    m_offsetGainBox->setEnabled(false);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->addWidget(m_checkBox, 0, 0);
    grid->addWidget(m_curveSelector, 0, 1);
    grid->addWidget(m_newButton, 0, 2);
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->addRow(m_offsetGainLabel, m_offsetGainBox);
    grid->addLayout(form, 1, 0, 1, 3);

    // Column 1 supplies the visible text; column 0 of the same row holds the id used for every
    // lookup.
    if (m_model) {
        m_curveSelector->setModel(m_model);
        m_curveSelector->setModelColumn(1);
    }
    // A list that already has rows gives the combo box a current row before the signals are
    // connected, so the switch becomes available but stays off.
    m_checkBox->setEnabled(m_curveSelector->currentIndex() >= 0);

    if (m_model) {
        // The id must be read here, while the old rows still exist; -1 records that nothing was
        // picked.
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            m_reloading = true;
            const int row = m_curveSelector->currentIndex();
            m_pickedId = row >= 0 ? m_model->data(m_model->index(row, 0)).toInt() : -1;
        });
        connect(m_model, &MeasurementListModel::reloaded, this, &ExtraCurvePicker::onListReloaded);
    }
    connect(m_checkBox, &QCheckBox::toggled, m_offsetGainBox, &QWidget::setEnabled);
    connect(m_newButton, &QPushButton::clicked, this, &ExtraCurvePicker::importCurve);
    connect(m_curveSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExtraCurvePicker::onCurvePicked);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &ExtraCurvePicker::curveChanged);
    connect(m_offsetGainBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ExtraCurvePicker::curveChanged);
}

ExtraCurvePicker::~ExtraCurvePicker() = default;

bool ExtraCurvePicker::isExtraCurveChecked() const
{
    return m_checkBox->isChecked();
}

QelAlgo::ComplexCurve ExtraCurvePicker::currentCurve() const
{
    const int row = m_curveSelector->currentIndex();
    if (!m_checkBox->isChecked() || !m_model || row < 0)
        return {QelAlgo::ComplexFloatVector(), QelAlgo::SamplingMetaData(QelAlgo::SamplingMetaData::DefaultSampleRate, 0)};
    const int id = m_model->data(m_model->index(row, 0)).toInt();
    QelAlgo::ComplexCurve curve = m_model->curveForId(id);
    // Decibels of amplitude become a linear factor: 20 dB gives 10, 0 dB gives 1 and -20 dB gives
    // 0.1.
    const float gain = float(std::pow(10.0, m_offsetGainBox->value() / 20.0));
    for (std::complex<float> &value : curve.first)
        value *= gain;
    return curve;
}

void ExtraCurvePicker::setImportFunction(ImportFunction import)
{
    m_import = std::move(import);
}

void ExtraCurvePicker::importCurve()
{
    if (!m_import || !m_model)
        return;
    // A reload caused by the import is handled inside this call, so the returned row refers to the
    // new list. Selecting a different row then also switches the curve on through onCurvePicked().
    const int row = m_import(tr("Import Extra Curve"), m_model, this);
    if (row >= 0)
        m_curveSelector->setCurrentIndex(row);
}

void ExtraCurvePicker::onListReloaded()
{
    m_reloading = false;
    const int row = m_pickedId >= 0 ? m_model->rowById(m_pickedId) : m_curveSelector->currentIndex();
    {
        // Without the blocker the index change would reach onCurvePicked(), which would switch on
        // a curve the user had switched off.
        const QSignalBlocker blocker(m_curveSelector);
        m_curveSelector->setCurrentIndex(row);
    }
    if (m_pickedId >= 0 && row >= 0) {
        // The same curve, switched on or off as before.
        emit curveChanged();
        return;
    }
    // The picked curve is gone or there was none, so the switch is set anew from the row that is
    // current now.
    onCurvePicked(row);
}

void ExtraCurvePicker::onCurvePicked(int index)
{
    // The box passes through other rows while its list is reset.
    if (m_reloading)
        return;
    const bool has = index >= 0;
    // A curve switched off before its list lost it leaves nothing the switch could show.
    m_checkBox->setEnabled(has);
    // Setting the box to the state it already has emits nothing, so the new pick is announced
    // here. Otherwise setChecked() below announces it through stateChanged, which keeps it to one
    // signal a pick.
    if (has == m_checkBox->isChecked()) {
        emit curveChanged();
        return;
    }
    m_checkBox->setChecked(has);
}
