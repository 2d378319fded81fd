/*
 * Shows four values of a scenario in a dialog and writes each change back at once. An edit runs
 * from the field's signal through its slot to writeKey; a change from the scenario runs through
 * onScenarioValueChanged or updateUiFromDb to showValue. m_refreshing marks the time in which
 * fields are filled and m_writing the time in which a value is stored, so neither direction sets
 * off the other. The spectrum list has to be filled before the first display, or no entry could be
 * selected.
 */
#include "system/window/scenariopropertiesdialog.h"

#include "modelgui/frequencydoublespinbox.h"
#include "modelgui/modelgui.h"
#include "modelgui/voltageeditor.h"
#include "system/model/excitationspectrumrepo.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

// Holds plain pointers, null until setupUi has run; the widgets belong to the dialog.
class Ui_ScenarioPropertiesDialog
{
public:
    void setupUi(QDialog *dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("ScenarioPropertiesDialog"));
        dialog->resize(316, 171);
        dialog->setWindowTitle(QObject::tr("Scenario Properties"));
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // The dialog takes the size its layout asks for and cannot be resized by hand; the size
        // given above does not last.
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

        label = new QLabel(QObject::tr("<h2>Simulation Conditions</h2>"), dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        verticalLayout->addWidget(label);

        formLayout = new QFormLayout();
        formLayout->setObjectName(QStringLiteral("formLayout"));
        temperatureBox = new QDoubleSpinBox(dialog);
        temperatureBox->setObjectName(QStringLiteral("temperatureBox"));
        temperatureBox->setDecimals(1);
        // No maximum is given, so the spin box keeps its default of about 100.
        temperatureBox->setMinimum(-50.0);
        temperatureBox->setSuffix(QObject::tr("° C"));
        // Without tracking, typing 25 sends one value when Enter is pressed or the focus leaves,
        // not first 2 and then 25. Each value sent is a write to the project.
        temperatureBox->setKeyboardTracking(false);
        addRow(dialog, "temperatureLabel", "Temperature", temperatureBox);

        coherentBox = new FrequencyDoubleSpinBox(dialog);
        coherentBox->setObjectName(QStringLiteral("coherentBox"));
        coherentBox->setRange(20.0, 20000.0);
        coherentBox->setKeyboardTracking(false);
        addRow(dialog, "complexSummationBelowLabel", "Complex Summation Below", coherentBox);

        excitationSignalBox = ModelGui::dataBox(new QComboBox(dialog));
        excitationSignalBox->setObjectName(QStringLiteral("excitationSignalBox"));
        addRow(dialog, "excitationSignalLabel", "Excitation Signal", excitationSignalBox);

        inputVoltageBox = new VoltageEditor(dialog);
        inputVoltageBox->setObjectName(QStringLiteral("inputVoltageBox"));
        addRow(dialog, "systemInputVoltageLabel", "System Input Voltage", inputVoltageBox);
        verticalLayout->addLayout(formLayout);
    }

    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QFormLayout *formLayout = nullptr;
    QDoubleSpinBox *temperatureBox = nullptr;
    FrequencyDoubleSpinBox *coherentBox = nullptr;
    QComboBox *excitationSignalBox = nullptr;
    VoltageEditor *inputVoltageBox = nullptr;

private:
    void addRow(QWidget *parent, const char *labelName, const char *text, QWidget *field)
    {
        auto *rowLabel = new QLabel(QObject::tr(text), parent);
        rowLabel->setObjectName(QString::fromLatin1(labelName));
        formLayout->addRow(rowLabel, field);
    }
};

ScenarioPropertiesDialog::ScenarioPropertiesDialog(ScenarioDbManager *db, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_ScenarioPropertiesDialog>())
    , m_db(db)
    , m_scenario(db->scenario())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Filled before its signal is connected, so filling writes nothing.
    const ExcitationSpectrumRepo &spectra = m_scenario->excitationSpectra();
    // The names are indexed by id, and the id goes along as the item's data, since rows and ids
    // can differ: with ids 0 and 2, row 1 holds id 2. An id beyond the list gets an empty name.
    const QStringList names = spectra.names();
    for (int id : spectra.availableIds())
        m_ui->excitationSignalBox->addItem(names.value(id), id);

    // Each key must match the one its slot writes, or a field would show one value and store
    // another.
    m_keyWidgets.insert(QStringLiteral("temperature"), m_ui->temperatureBox);
    m_keyWidgets.insert(QStringLiteral("coherent_threshold"), m_ui->coherentBox);
    m_keyWidgets.insert(QStringLiteral("excitation_spectrum"), m_ui->excitationSignalBox);
    m_keyWidgets.insert(QStringLiteral("system_input_voltage"), m_ui->inputVoltageBox);

    connect(m_scenario, &Scenario::somethingChanged, this, &ScenarioPropertiesDialog::onScenarioValueChanged);
    connect(m_scenario, &Scenario::reloaded, this, &ScenarioPropertiesDialog::updateUiFromDb);
    // valueChanged also fires when the program sets a value, so the fills rely on m_refreshing to
    // write nothing.
    connect(m_ui->temperatureBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ScenarioPropertiesDialog::onTemperatureBoxEdited);
    connect(m_ui->coherentBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ScenarioPropertiesDialog::onCoherentBoxEdited);
    connect(m_ui->excitationSignalBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ScenarioPropertiesDialog::onExcitationBoxEdited);
    connect(m_ui->inputVoltageBox, &VoltageEditor::valueChanged, this,
            &ScenarioPropertiesDialog::onSystemInputVoltageEdited);

    updateUiFromDb();
}

ScenarioPropertiesDialog::~ScenarioPropertiesDialog() = default;

// Does nothing while fields are being filled: a spin box that has to fit a stored value into its
// range or decimals would otherwise write the altered number back to the project.
void ScenarioPropertiesDialog::writeKey(const QString &key, const QVariant &value)
{
    if (m_refreshing)
        return;
    m_writing = true;
    m_scenario->set(key, value);
    m_writing = false;
}

void ScenarioPropertiesDialog::onTemperatureBoxEdited(double value)
{
    writeKey(QStringLiteral("temperature"), value);
}

void ScenarioPropertiesDialog::onCoherentBoxEdited(double value)
{
    writeKey(QStringLiteral("coherent_threshold"), value);
}

void ScenarioPropertiesDialog::onExcitationBoxEdited()
{
    // An emptied selection names no spectrum; storing it would damage the project.
    const QVariant id = m_ui->excitationSignalBox->currentData(Qt::UserRole);
    // Id 0 passes, since the test asks whether there is a value and not whether it is zero.
    if (id.isValid())
        writeKey(QStringLiteral("excitation_spectrum"), id.toInt());
}

void ScenarioPropertiesDialog::onSystemInputVoltageEdited(const QVariant &value)
{
    writeKey(QStringLiteral("system_input_voltage"), value);
}

// Callers raise m_refreshing first; this method does not. For the spectrum, a stored text " 3 "
// selects the item with id 3, while "3.5" is no int and selects none.
void ScenarioPropertiesDialog::showValue(const QString &key, QObject *box)
{
    QVariant value = m_scenario->get(key);
    if (box == m_ui->excitationSignalBox) {
        // The column holds text; the items hold ints. A value that is no id selects nothing.
        bool isNumber = false;
        const int id = value.toString().trimmed().toInt(&isNumber);
        value = isNumber ? QVariant(id) : QVariant();
    }
    ModelGui::setDataOnBox(box, value);
}

// Skips the report of its own write, and keys that have no field here.
void ScenarioPropertiesDialog::onScenarioValueChanged(const QString &key)
{
    if (m_writing)
        return;
    QObject *box = m_keyWidgets.value(key);
    if (!box)
        return;
    m_refreshing = true;
    showValue(key, box);
    m_refreshing = false;
}

void ScenarioPropertiesDialog::updateUiFromDb()
{
    m_refreshing = true;
    for (auto it = m_keyWidgets.cbegin(); it != m_keyWidgets.cend(); ++it)
        showValue(it.key(), it.value());
    m_refreshing = false;
}

// With tracking off, value() is still the last entered number while the field shows typed text;
// setting it again restores the text. With 20.0 entered and 35 typed, Escape brings back 20.0 and
// writes nothing. The window's close button arrives here as well.
void ScenarioPropertiesDialog::reject()
{
    // Closing takes the focus from the field, which would enter what is typed there; Escape drops it instead.
    for (QDoubleSpinBox *box : findChildren<QDoubleSpinBox *>())
        box->setValue(box->value());
    QDialog::reject();
}
