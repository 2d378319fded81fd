/*
 * Builds the measurement controls and lets signals keep the info panel in step with them. The
 * combo box takes its rows from the measurement model, and its current row and the distance value
 * go straight to the panel without passing through the pane's own methods. The two buttons do call
 * into the pane: an import ends by selecting the new row, and a cleanup gives its dialog a search
 * function that reports the unused ids at once or after a delay.
 */
#include "measurementpane.h"

#include "preset/devicepreset.h"
#include "zubdeveloper/project/extracurvepicker.h"
#include "zubdeveloper/project/measurementcleanupdialog.h"
#include "zubdeveloper/project/measurementimportui.h"
#include "zubdeveloper/project/measurementinfodisplay.h"
#include "zubdeveloper/project/measurementlistmodel.h"
#include "zubdeveloper/project/presetmanager.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

MeasurementPane::MeasurementPane(MeasurementListModel *measurements, MeasurementListModel *extraMeasurements,
                                 const DevicePreset *preset, int answerDelay_ms, QWidget *parent)
    : QGroupBox(QStringLiteral("Speakers"), parent)
    , m_measurements(measurements)
    , m_preset(preset)
    , m_answerDelay_ms(answerDelay_ms)
    , m_measurementBox(new QComboBox(this))
    , m_cleanUpButton(new QPushButton(QStringLiteral("Clean Up"), this))
    , m_newButton(new QPushButton(QIcon(QStringLiteral("://resources/mono/plus32.png")), QStringLiteral("New"), this))
    , m_distanceBox(new QDoubleSpinBox(this))
    , m_info(new MeasurementInfoDisplay(measurements, this))
    , m_extraCurvePicker(new ExtraCurvePicker(extraMeasurements, this))
{
    m_measurementBox->setModel(measurements);
    m_measurementBox->setModelColumn(1);
    m_cleanUpButton->setToolTip(QStringLiteral("Remove unused measurements from project"));
    m_cleanUpButton->setFixedWidth(70);
    m_newButton->setToolTip(QStringLiteral("Add new measurement from file..."));
    m_newButton->setFixedWidth(70);
    m_distanceBox->setSuffix(QStringLiteral(" ms"));
    m_distanceBox->setDecimals(3);
    m_distanceBox->setRange(0.0, 300.0);
    m_distanceBox->setSingleStep(0.1);

    auto *general = new QFormLayout;
    general->addRow(QStringLiteral("Measurement Mic Distance"), m_distanceBox);
    auto *output = new QGroupBox(QStringLiteral("Output 1"), this);
    auto *grid = new QGridLayout(output);
    grid->addWidget(m_measurementBox, 0, 0);
    grid->addWidget(m_cleanUpButton, 0, 1);
    grid->addWidget(m_newButton, 0, 2);
    grid->addWidget(m_info, 1, 0, 1, 3);
    auto *left = new QVBoxLayout;
    left->addLayout(general);
    left->addWidget(output);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(m_extraCurvePicker);
    right->addStretch();
    auto *row = new QHBoxLayout(this);
    // Stretch factors 3 and 2 divide the width: of 1000 pixels, about 600 go to the left column
    // and 400 to the right, as far as minimum sizes allow.
    row->addLayout(left, 3);
    row->addLayout(right, 2);

    connect(m_measurementBox, QOverload<int>::of(&QComboBox::currentIndexChanged), m_info,
            &MeasurementInfoDisplay::setMeasurementRow);
    connect(m_distanceBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), m_info,
            &MeasurementInfoDisplay::setMeasurementDistance);
    connect(m_newButton, &QPushButton::clicked, this, &MeasurementPane::importMeasurement);
    connect(m_cleanUpButton, &QPushButton::clicked, this, &MeasurementPane::cleanUpMeasurements);
    // The combo box already chose its row when it got the model, before the signal was connected,
    // so the panel must be given that first row by hand.
    m_info->setMeasurementRow(m_measurementBox->currentIndex());
}

void MeasurementPane::importMeasurement()
{
    const int row = MeasurementImportUI::importMeasurementFromUserFile(QStringLiteral("Import Measurement"),
                                                                       m_measurements, this);
    // A negative row means nothing was imported, and the selection stays. Otherwise the index
    // change also moves the info panel to the new row through the connected signal.
    if (row >= 0)
        m_measurementBox->setCurrentIndex(row);
}

void MeasurementPane::cleanUpMeasurements()
{
    // The ids are collected once, before the dialog opens; the delay only postpones handing over
    // this list.
    const QList<int> unused = PresetManager::unusedMeasurementIds(m_measurements, {m_preset});
    const int delay = m_answerDelay_ms;
    MeasurementCleanUpDialog dialog(
        [this, unused, delay](const MeasurementCleanUpDialog::UnusedIdsCallback &answer,
                              const MeasurementCleanUpDialog::SearchFailedCallback &) {
            // With -1 the answer comes inside this call; 0 still waits for the event loop, and 500
            // comes half a second later. The timer's function copies the callback and the list
            // because it runs after this one has returned, and having the pane as context drops
            // the call if the pane is destroyed first.
            if (delay < 0)
                answer(unused);
            else
                QTimer::singleShot(delay, this, [answer, unused] { answer(unused); });
        },
        m_measurements, this);
    dialog.exec();
}
