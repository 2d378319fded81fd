/*
 * Drives the text file import dialog through its own widgets and checks what it shows for a given
 * file content. Each test writes a table to a temporary file, lets a TextFileCurveImporter parse
 * it and opens the dialog on that importer. Changing a box in the dialog makes the importer parse
 * again, and the status text, preview curve, table and OK button have to follow its new outcome.
 * The importer must outlive the dialog, which is given a plain pointer to it.
 */
#include "modelgui/curveplotcurve.h"
#include "modelgui/palette.h"
#include "zubdeveloper/project/measurementimportcurveplot.h"
#include "zubdeveloper/project/stringtablemodel.h"
#include "zubdeveloper/project/textfilecurveimportdialog.h"
#include "zubdeveloper/project/textfilecurveimporter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTextBrowser>

#include <cmath>

namespace {

// n rows from 0 to 24000 Hz, each "f,a,b".
QByteArray rows(int n, const char *values = "0.1,0")
{
    // The step is 24000 / (n - 1), so n must be at least 2: 9 rows are 3000 Hz apart, 8193 rows
    // 2.9296875 Hz. Ten significant digits keep such steps well apart up to 24000.
    QByteArray text;
    for (int k = 0; k < n; ++k)
        text += QByteArray::number(24000.0 * k / (n - 1), 'g', 10) + ',' + values + '\n';
    return text;
}

const QString Alert = QStringLiteral("color: ") + Palette::AlertFontColor.name();

class TextImportDialogTest : public ::testing::Test
{
protected:
    // The importer over the text, and the dialog on it.
    void open(const QByteArray &content)
    {
        // The old dialog goes before its importer is replaced below, since it still points to that
        // importer. At the end of a test the member order does the same: dialog is declared last
        // and destroyed first.
        dialog.reset();
        const QString path = m_dir.filePath(QStringLiteral("table%1.csv").arg(m_files++));
        QFile file(path);
        // A failed ASSERT leaves just this function, and the test goes on with no dialog.
        // GoogleTest allows ASSERT only where the function returns void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        importer = std::make_unique<TextFileCurveImporter>(path);
        dialog = std::make_unique<TextFileCurveImportDialog>(importer.get());
    }

    bool okEnabled() const { return dialog->buttonBox()->button(QDialogButtonBox::Ok)->isEnabled(); }
    int plotted() const { return int(dialog->plot()->curve()->dataSize()); }

    void expectEmptyOutcome(const QString &status)
    {
        // Everything derived from a result has to be cleared together: a curve or rate left from
        // the previous parse would look like it belonged to the refused table.
        EXPECT_EQ(dialog->statusLabel()->text(), status);
        EXPECT_EQ(dialog->statusLabel()->styleSheet(), Alert);
        EXPECT_EQ(plotted(), 0);
        EXPECT_EQ(dialog->sampleRateBox()->value(), 0.0);
        EXPECT_EQ(dialog->numberOfLinesBox()->value(), 0);
        EXPECT_FALSE(okEnabled());
    }

    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<TextFileCurveImporter> importer;
    std::unique_ptr<TextFileCurveImportDialog> dialog;
};

TEST_F(TextImportDialogTest, AWellFormedTableIsReadyWithItsRateLinesAndPreview)
{
    open(rows(8193));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Importing Curve from Text File ..."));
    EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("Ready for import"));
    EXPECT_TRUE(dialog->statusLabel()->styleSheet().isEmpty());
    // The last frequency, 24000 Hz, is half the sample rate, and the box shows the 48000 Hz in
    // kHz.
    EXPECT_EQ(dialog->sampleRateBox()->value(), 48.0);
    EXPECT_EQ(dialog->sampleRateBox()->text(), QStringLiteral("48.0 kHz"));
    EXPECT_EQ(dialog->numberOfLinesBox()->value(), 8193);
    EXPECT_EQ(plotted(), 8193);
    EXPECT_TRUE(okEnabled());
    EXPECT_EQ(dialog->tableView()->model(), importer->tableModel());
    // The data rows and the row without cells after the last line break.
    EXPECT_EQ(dialog->tableView()->model()->rowCount(), 8194);

    // Read only, without step buttons: they show what the importer found.
    EXPECT_TRUE(dialog->sampleRateBox()->isReadOnly());
    EXPECT_TRUE(dialog->numberOfLinesBox()->isReadOnly());
    EXPECT_EQ(dialog->sampleRateBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(dialog->numberOfLinesBox()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(dialog->sampleRateBox()->maximum(), 1000.0);
    EXPECT_EQ(dialog->numberOfLinesBox()->maximum(), 9999999);
}

TEST_F(TextImportDialogTest, AnotherSeparatorEmptiesThePreviewAndSwitchingBackRestoresIt)
{
    open(rows(8193));
    // This entry does not split at commas, so each row stays one cell and the three columns are
    // not found.
    dialog->columnSeparatorBox()->setCurrentIndex(2);
    expectEmptyOutcome(QStringLiteral("Required columns are not identified"));
    EXPECT_EQ(dialog->tableView()->model()->columnCount(), 1);

    dialog->columnSeparatorBox()->setCurrentIndex(0);
    EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("Ready for import"));
    EXPECT_TRUE(dialog->statusLabel()->styleSheet().isEmpty());
    EXPECT_EQ(plotted(), 8193);
    EXPECT_EQ(dialog->sampleRateBox()->value(), 48.0);
    EXPECT_EQ(dialog->numberOfLinesBox()->value(), 8193);
    EXPECT_TRUE(okEnabled());
}

TEST_F(TextImportDialogTest, EveryOutcomeHasItsStatusText)
{
    // Each content passes the checks it is not meant for. The uneven table has nine rows, a valid
    // count, but its first step is 100 and its last 6000. Ten rows fail because 9 = 2^3+1 and the
    // next valid count is 17. The last table ends at 8, which gives a rate of 16, no accepted one
    // either in Hz or in kHz.
    const struct
    {
        QByteArray content;
        const char *status;
    } cases[] = {
        {rows(9) + "x,y,z\n", "Some values couldn't be identified as numbers"},
        {"1;2;3\n" + rows(9), "Required columns are not identified"},
        {rows(8), "Too few samples found"},
        {"0,1,0\n100,1,0\n3000,1,0\n6000,1,0\n9000,1,0\n12000,1,0\n15000,1,0\n18000,1,0\n24000,1,0\n",
         "Non-linearly spaced frequency vector: unsupported"},
        {rows(10), "Number of samples needs to be 2^N+1"},
        {rows(9), "Ready for import"},
        {"0,1,0\n1,1,0\n2,1,0\n3,1,0\n4,1,0\n5,1,0\n6,1,0\n7,1,0\n8,1,0\n", "Could not identify samplingrate"},
    };
    for (const auto &c : cases) {
        open(c.content);
        EXPECT_EQ(dialog->statusLabel()->text(), QLatin1String(c.status));
        const bool ready = importer->status() == TextFileCurveImporter::Ready;
        EXPECT_EQ(dialog->statusLabel()->styleSheet(), ready ? QString() : Alert) << c.status;
        EXPECT_EQ(okEnabled(), ready) << c.status;
        EXPECT_EQ(plotted(), ready ? 9 : 0) << c.status;
    }
}

TEST_F(TextImportDialogTest, TheFooterIsShownWhileItIsIgnored)
{
    open(rows(9) + "Measured outdoors\n2 averages");
    // The dialog is never shown here, so isVisible() would be false for every child; isHidden()
    // tells whether the display itself was hidden.
    EXPECT_TRUE(dialog->footerDisplay()->isHidden());
    EXPECT_EQ(importer->status(), TextFileCurveImporter::NotANumber);

    dialog->ignoreFooterBox()->setChecked(true);
    EXPECT_FALSE(dialog->footerDisplay()->isHidden());
    EXPECT_EQ(dialog->footerDisplay()->toPlainText(), QStringLiteral("Measured outdoors\n2 averages"));
    EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("Ready for import"));
    // The text has no line break at its end, so there is no extra empty row: 11 rows in all, 9
    // without the two footer lines.
    EXPECT_EQ(dialog->tableView()->model()->rowCount(), 9);
    EXPECT_TRUE(okEnabled());

    dialog->ignoreFooterBox()->setChecked(false);
    EXPECT_TRUE(dialog->footerDisplay()->isHidden());
    EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("Some values couldn't be identified as numbers"));
    EXPECT_EQ(dialog->tableView()->model()->rowCount(), 11);
    EXPECT_FALSE(okEnabled());
}

TEST_F(TextImportDialogTest, HeaderLinesMoveFromTheTableToTheHeaderDisplay)
{
    open("Freq,Re,Im\n<b>Hz</b>,Pa,Pa\n" + rows(9));
    EXPECT_TRUE(dialog->headerDisplay()->toPlainText().isEmpty());
    // Two header lines, nine data rows and the empty row after the last line break make 12; the
    // header lines leave 10.
    EXPECT_EQ(dialog->tableView()->model()->rowCount(), 12);
    EXPECT_EQ(dialog->tableView()->model()->data(dialog->tableView()->model()->index(0, 0)).toString(),
              QStringLiteral("Freq"));
    dialog->headerLinesSpinBox()->setValue(2);
    // The file's text as it is, never as rich text.
    EXPECT_EQ(dialog->headerDisplay()->toPlainText(), QStringLiteral("Freq,Re,Im\n<b>Hz</b>,Pa,Pa"));
    EXPECT_EQ(dialog->tableView()->model()->rowCount(), 10);
    EXPECT_EQ(dialog->tableView()->model()->data(dialog->tableView()->model()->index(0, 0)).toString(),
              QStringLiteral("0"));
    EXPECT_TRUE(okEnabled());
}

TEST_F(TextImportDialogTest, TheColumnTitlesFollowTheColumnsChoice)
{
    // The first line has four cells, which gives the table a column beyond the three that have
    // titles. It also keeps the status at unidentified columns, so the titles have to follow the
    // choice without a successful parse.
    open("0,1,2,3\n" + rows(9));
    QAbstractItemModel *table = dialog->tableView()->model();
    EXPECT_EQ(table->columnCount(), 4);
    const char *titles[][3] = {{"Frequency", "Real [Pa]", "Imag [Pa]"},
                               {"Frequency", "Magnitude [Pa]", "Phase [°]"},
                               {"Frequency", "Magnitude [dB]", "Phase [°]"}};
    for (int scheme : {2, 1, 0}) {
        dialog->columnsBox()->setCurrentIndex(scheme);
        for (int section = 0; section < 3; ++section)
            EXPECT_EQ(table->headerData(section, Qt::Horizontal).toString(),
                      QString::fromUtf8(titles[scheme][section]));
        EXPECT_EQ(table->headerData(3, Qt::Horizontal).toString(), QString());
    }
    EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("Required columns are not identified"));
}

TEST_F(TextImportDialogTest, LevelsInDecibelsArePlottedAsTheyAre)
{
    open(rows(9, "100,0"));
    dialog->columnsBox()->setCurrentIndex(TextFileCurveImporter::MagnitudeDbPhase);
    ASSERT_EQ(plotted(), 9);
    // The importer turns 100 dB into 2e-05 * 10^(100/20) = 2 Pa in single precision, and the plot
    // shows it in dB again. The tolerance covers that round trip. The axis then reaches 30 dB to
    // either side of the level.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(dialog->plot()->curve()->sample(i).y(), 100.0, 1e-3);
    EXPECT_EQ(dialog->plot()->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 70.0);
    EXPECT_EQ(dialog->plot()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 130.0);
}

TEST_F(TextImportDialogTest, TheGermanDecimalMarkReadsCommaNumbers)
{
    // The helper puts a comma after the frequency, giving "0,85,5;-90"; the replacement makes it
    // "0;85,5;-90", where the one comma left is the decimal mark.
    QByteArray text = rows(9, "85,5;-90");
    text.replace(",85", ";85");
    open(text);
    dialog->columnSeparatorBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("Some values couldn't be identified as numbers"));
    dialog->decimalMarkBox()->setCurrentIndex(1);
    ASSERT_EQ(importer->status(), TextFileCurveImporter::Ready);
    EXPECT_EQ(importer->result().first.first(), std::complex<float>(85.5f, -90.0f));
    dialog->decimalMarkBox()->setCurrentIndex(0);
    EXPECT_EQ(importer->status(), TextFileCurveImporter::NotANumber);
}

} // namespace
