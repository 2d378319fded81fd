#pragma once

#include <QDialog>

class MeasurementImportCurvePlot;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QSplitter;
class QTableView;
class QTextBrowser;
class TextFileCurveImporter;

// Tells the text importer how to read a table and shows at once what comes out: the skipped header, the cells
// under their column titles, the cut-off footer, the recognised sampling rate and number of lines, a preview of the
// level and a status line. OK is enabled only while the importer has a usable result.
class TextFileCurveImportDialog : public QDialog
{
    Q_OBJECT

public:
    // The importer is not owned and must outlive the dialog.
    TextFileCurveImportDialog(TextFileCurveImporter *importer, QWidget *parent = nullptr);
    ~TextFileCurveImportDialog() override;

    // 0 comma, 1 semicolon, 2 white space.
    void onColumnSeparatorIndexChanged(int index);
    // 1 the German decimal comma, otherwise the decimal point.
    void onDecimalMarkIndexChanged(int index);
    // Shows the importer's current outcome.
    void update();

    QSpinBox *headerLinesSpinBox() const { return m_headerLinesSpinBox; }
    QComboBox *columnSeparatorBox() const { return m_columnSeparatorBox; }
    QComboBox *decimalMarkBox() const { return m_decimalMarkBox; }
    QComboBox *columnsBox() const { return m_columnsBox; }
    QDoubleSpinBox *sampleRateBox() const { return m_sampleRateBox; }
    QSpinBox *numberOfLinesBox() const { return m_numberOfLinesBox; }
    QCheckBox *ignoreFooterBox() const { return m_ignoreFooterBox; }
    QLabel *statusLabel() const { return m_statusLabel; }
    MeasurementImportCurvePlot *plot() const { return m_plot; }
    QTextBrowser *headerDisplay() const { return m_headerDisplay; }
    QTableView *tableView() const { return m_tableView; }
    QTextBrowser *footerDisplay() const { return m_footerDisplay; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }

private:
    TextFileCurveImporter *m_importer;
    QSpinBox *m_headerLinesSpinBox;
    QComboBox *m_columnSeparatorBox;
    QComboBox *m_decimalMarkBox;
    QComboBox *m_columnsBox;
    QDoubleSpinBox *m_sampleRateBox;
    QSpinBox *m_numberOfLinesBox;
    QCheckBox *m_ignoreFooterBox;
    QLabel *m_statusLabel;
    MeasurementImportCurvePlot *m_plot;
    QSplitter *m_splitter;
    QTextBrowser *m_headerDisplay;
    QTableView *m_tableView;
    QTextBrowser *m_footerDisplay;
    QDialogButtonBox *m_buttonBox;
};
