/*
 * Lets the user set how a text file is split into a frequency curve and shows the outcome at once.
 * The input widgets pass their changes to the importer, partly directly and partly through slots
 * that turn a list index into a separator expression or a locale. The importer reports back by
 * signals: header and footer texts go straight to their displays, and resultChanged runs update,
 * which refreshes plot, sample rate, line count and status. The dialog holds no parsed data
 * itself, and Ok is enabled only while the importer's status is Ready.
 */
#include "zubdeveloper/project/textfilecurveimportdialog.h"

#include "computation/plothelper.h"
#include "editorwidgets/ewhelpers.h"
#include "modelgui/palette.h"
#include "zubdeveloper/project/measurementimportcurveplot.h"
#include "zubdeveloper/project/stringtablemodel.h"
#include "zubdeveloper/project/textfilecurveimporter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTextBrowser>

using EWHelpers::named;

// The importer is used without a null check and has to stay valid while the dialog is in use.
// Members are initialised in the order of their declaration, so the splitter must be declared
// before the two text displays and the table that take it as parent.
TextFileCurveImportDialog::TextFileCurveImportDialog(TextFileCurveImporter *importer, QWidget *parent)
    : QDialog(parent)
    , m_importer(importer)
    , m_headerLinesSpinBox(named(new QSpinBox(this), "headerLinesSpinBox"))
    , m_columnSeparatorBox(named(new QComboBox(this), "columnSeparatorBox"))
    , m_decimalMarkBox(named(new QComboBox(this), "decimalMarkBox"))
    , m_columnsBox(named(new QComboBox(this), "columnsBox"))
    , m_sampleRateBox(named(new QDoubleSpinBox(this), "sampleRateBox"))
    , m_numberOfLinesBox(named(new QSpinBox(this), "numberOfLinesBox"))
    , m_ignoreFooterBox(named(new QCheckBox(this), "ignoreFooterBox"))
    , m_statusLabel(named(new QLabel(tr("Ready for import..."), this), "statusLabel"))
    , m_plot(named(new MeasurementImportCurvePlot(this), "plot"))
    , m_splitter(named(new QSplitter(Qt::Vertical, this), "splitter"))
    , m_headerDisplay(named(new QTextBrowser(m_splitter), "headerDisplay"))
    , m_tableView(named(new QTableView(m_splitter), "tableView"))
    , m_footerDisplay(named(new QTextBrowser(m_splitter), "footerDisplay"))
    , m_buttonBox(named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this),
                        "buttonBox"))
{
    setObjectName(QStringLiteral("TextFileCurveImportDialog"));
    setWindowTitle(tr("Importing Curve from Text File ..."));
    resize(699, 385);

    // The order of the entries is a contract: the index picks the separator expression and the
    // locale in the slots below, and for the columns box it is passed on as the scheme itself.
    // Filling an empty box selects entry 0 before anything is connected, so the importer is not
    // told; its starting settings have to match the first entries.
    m_columnSeparatorBox->addItems({tr("Comma"), tr("Semicolon"), tr("White Space")});
    m_decimalMarkBox->addItems({tr("Dot"), tr("Comma")});
    m_columnsBox->addItems(
        {tr("Frequency/Real/Imag"), tr("Frequency/Magnitude[Pa]/Phase"), tr("Frequency/Magnitude[dB]/Phase")});
    m_sampleRateBox->setReadOnly(true);
    m_sampleRateBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_sampleRateBox->setDecimals(1);
    // A spin box clamps what setValue gives it. The default maximum of 99.99 would show a rate of
    // 192 kHz wrongly, and the line count below needs its larger maximum for the same reason.
    m_sampleRateBox->setMaximum(1000.0);
    m_sampleRateBox->setSuffix(QStringLiteral(" kHz"));
    m_numberOfLinesBox->setReadOnly(true);
    m_numberOfLinesBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_numberOfLinesBox->setMaximum(9999999);
    m_plot->setMaximumSize(1000, 200);
    // The file's own text, never rich text.
    for (QTextBrowser *display : {m_headerDisplay, m_footerDisplay}) {
        display->setAcceptRichText(false);
        display->setOpenLinks(false);
    }
    m_headerDisplay->setToolTip(tr("ignored header content"));
    m_tableView->setToolTip(tr("evaluated data"));
    m_footerDisplay->setToolTip(tr("ignored footer content"));
    // Adding the widgets again, though they are already children of the splitter, fixes their
    // order from top to bottom: header, data, footer.
    m_splitter->addWidget(m_headerDisplay);
    m_splitter->addWidget(m_tableView);
    m_splitter->addWidget(m_footerDisplay);

    auto *form = named(new QFormLayout, "formLayout");
    form->setSizeConstraint(QLayout::SetFixedSize);
    // QT_TR_NOOP only marks the texts for the translation tools; the lookup happens in the loop
    // below, where tr gets the marked text.
    const struct
    {
        const char *name;
        const char *text;
        QWidget *field;
    } rows[] = {
        {"headerLinesLabel", QT_TR_NOOP("Number of header lines"), m_headerLinesSpinBox},
        {"columnSeparatorLabel", QT_TR_NOOP("Column separator"), m_columnSeparatorBox},
        {"decimalMarkLabel", QT_TR_NOOP("Decimal mark"), m_decimalMarkBox},
        {"columnsLabel", QT_TR_NOOP("Columns"), m_columnsBox},
        {"sampleRateLabel", QT_TR_NOOP("Sample rate"), m_sampleRateBox},
        {"numberOfLinesLabel", QT_TR_NOOP("Number of lines"), m_numberOfLinesBox},
        {"ignoreFooterLabel", QT_TR_NOOP("Ignore Footer"), m_ignoreFooterBox},
    };
    for (const auto &row : rows)
        form->addRow(named(new QLabel(tr(row.text), this), row.name), row.field);

    auto *grid = named(new QGridLayout(this), "gridLayout");
    grid->addLayout(form, 0, 0);
    grid->addWidget(m_statusLabel, 1, 0);
    grid->addWidget(m_plot, 2, 0);
    // The splitter spans the three rows beside form, status and plot; the stretch on column 1
    // gives it the extra width when the dialog grows.
    grid->addWidget(m_splitter, 0, 1, 3, 1);
    grid->addWidget(m_buttonBox, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // Matches the unchecked box at the start; from then on its toggled signal shows the display,
    // since there is ignored footer text to see only while the footer is ignored.
    m_footerDisplay->hide();
    m_tableView->setModel(m_importer->tableModel());
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);

    connect(m_headerLinesSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), m_importer,
            &TextFileCurveImporter::setNHeaderLines);
    // The index goes to the importer unchanged, so a new entry in this box needs a scheme with the
    // same number.
    connect(m_columnsBox, QOverload<int>::of(&QComboBox::currentIndexChanged), m_importer,
            &TextFileCurveImporter::setColumnScheme);
    connect(m_ignoreFooterBox, &QCheckBox::toggled, m_importer, &TextFileCurveImporter::setFooterIgnored);
    // Separator and decimal mark go through slots of the dialog because the importer takes an
    // expression and a locale, not an index.
    connect(m_columnSeparatorBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TextFileCurveImportDialog::onColumnSeparatorIndexChanged);
    connect(m_decimalMarkBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TextFileCurveImportDialog::onDecimalMarkIndexChanged);
    connect(m_importer, &TextFileCurveImporter::headerChanged, m_headerDisplay, &QTextEdit::setPlainText);
    connect(m_importer, &TextFileCurveImporter::footerChanged, m_footerDisplay, &QTextEdit::setPlainText);
    connect(m_importer, &TextFileCurveImporter::resultChanged, this, &TextFileCurveImportDialog::update);

    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ignoreFooterBox, &QCheckBox::toggled, m_footerDisplay, &QWidget::setVisible);

    // Shows what the importer already holds, as a resultChanged sent before the connection was
    // made is lost. The header and footer texts are not fetched here; they arrive by signal only.
    update();
}

TextFileCurveImportDialog::~TextFileCurveImportDialog() = default;

void TextFileCurveImportDialog::onColumnSeparatorIndexChanged(int index)
{
    // In the order of the box's entries. The last one takes a run of blanks or tabs as one
    // separator, so "100   0.5 0.1" splits into three cells. An index outside 0 to 2, such as -1
    // for no selection, gives an expression with an empty pattern.
    static const char *const Separators[] = {"\\,", "\\;", "\\s+"};
    m_importer->setColumnSeparator(index >= 0 && index < 3 ? QRegularExpression(QLatin1String(Separators[index]))
                                                           : QRegularExpression());
}

void TextFileCurveImportDialog::onDecimalMarkIndexChanged(int index)
{
    // The German locale reads "1,5" as 1.5 and takes a dot as group separator, so "1.500" means
    // 1500 there but 1.5 in the C locale. Any index other than 1 selects the C locale.
    m_importer->setNumberParsingLocale(index == 1 ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
}

void TextFileCurveImportDialog::update()
{
    // Done whatever the status is, so the plot follows the importer's current result even while
    // the import is not possible.
    const PlotHelper::Plottable plottable = PlotHelper::prepareComplexCurveForPlotting(m_importer->result());
    m_plot->setSamples(plottable.frequencies, plottable.amplitudes);

    const QelAlgo::SamplingMetaData meta = m_importer->meta();
    // A rate of 0 or less counts as unknown and sets both fields to 0. A rate of 44100 Hz is shown
    // as 44.1 kHz.
    const bool known = meta.sampleRate > 0.0;
    m_sampleRateBox->setValue(known ? meta.sampleRate / 1000.0 : 0.0);
    m_numberOfLinesBox->setValue(known ? int(meta.nSamples()) : 0);

    const TextFileCurveImporter::ParseStatus status = m_importer->status();
    switch (status) {
    case TextFileCurveImporter::NotANumber:
        m_statusLabel->setText(tr("Some values couldn't be identified as numbers"));
        break;
    case TextFileCurveImporter::ColumnsNotIdentified:
        m_statusLabel->setText(tr("Required columns are not identified"));
        break;
    case TextFileCurveImporter::TooFewSamples:
        m_statusLabel->setText(tr("Too few samples found"));
        break;
    case TextFileCurveImporter::NonLinearFrequencies:
        m_statusLabel->setText(tr("Non-linearly spaced frequency vector: unsupported"));
        break;
    case TextFileCurveImporter::NotPowerOfTwoPlusOne:
        // 1025 samples fit, being 2^10+1, but 1024 do not. That is the number of points from zero
        // to half the sample rate for a transform of 2048 values.
        m_statusLabel->setText(tr("Number of samples needs to be 2^N+1"));
        break;
    case TextFileCurveImporter::SampleRateUnknown:
        m_statusLabel->setText(tr("Could not identify samplingrate"));
        break;
    case TextFileCurveImporter::Ready:
        m_statusLabel->setText(tr("Ready for import"));
        break;
    // A status without a case keeps the text shown before, but still gets the alert colour and a
    // disabled Ok button below.
    default:
        break;
    }
    const bool ready = status == TextFileCurveImporter::Ready;
    // The empty style sheet removes an earlier alert colour, so the label returns to its normal
    // look once the status is Ready.
    m_statusLabel->setStyleSheet(ready ? QString() : QStringLiteral("color: ") + Palette::AlertFontColor.name());
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(ready);
}
