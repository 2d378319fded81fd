#pragma once

#include "algo/samplingmetadata.h"

#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QVector>

class StringTableModel;

// Turns a text table of a measured response (one line per frequency: frequency, and two columns that give the
// complex pressure) into a spectrum on a uniform grid. The file is read once; every change of a setting parses
// its lines again, so that a dialog can show at once whether the table is usable.
class TextFileCurveImporter : public QObject
{
    Q_OBJECT

public:
    enum ParseStatus : int {
        NotInitialized = 0,
        FileOpenFailed = 1,
        FileReadFailed = 2, // fewer than two lines, or too large to be a table
        NotANumber = 3, // a cell of a data row, or a value computed from it, is not a finite number
        ColumnsNotIdentified = 4,
        TooFewSamples = 5,
        NonLinearFrequencies = 6,
        NotPowerOfTwoPlusOne = 7,
        SampleRateUnknown = 8,
        Ready = 9,
    };

    // The meaning of the second and third column; the first is always the frequency (Hz or kHz).
    enum ColumnScheme : int {
        RealImag = 0, // Pa, Pa
        MagnitudePaPhase = 1, // Pa, degrees
        MagnitudeDbPhase = 2, // dB re 20 uPa, degrees
    };

    // Files larger than this are refused as FileReadFailed: a table of a million rows is far smaller.
    static constexpr qint64 MaxFileSize = 32 * 1024 * 1024;
    static constexpr int MinSamples = 9;

    // Reads and parses the file; emits nothing.
    explicit TextFileCurveImporter(const QString &path, QObject *parent = nullptr);
    ~TextFileCurveImporter() override;

    ParseStatus parseData();
    ParseStatus status() const { return m_status; }

    // The file was read and has at least two lines, whatever the parse said.
    bool isOpen() const;
    // Texts of the read failures; empty for the parse outcomes.
    QString errorMsg() const;
    // The grid of the result when it is ready, else -1 Hz over 8193 bins.
    QelAlgo::SamplingMetaData meta() const;
    // Empty unless the last parse ended Ready.
    QelAlgo::ComplexCurve result() const { return m_curve; }
    // A child of the importer.
    StringTableModel *tableModel() const { return m_tableModel; }

    // Every setter parses again and emits resultChanged, also for an unchanged value.
    void setColumnSeparator(const QRegularExpression &separator);
    void setNumberParsingLocale(const QLocale &locale);
    void setColumnScheme(int scheme);
    void setNHeaderLines(int n);
    void setFooterIgnored(bool ignored);

    // The standard rate (kHz) within 5 % of x (kHz), the nearest one; -1 when none is.
    static double snapSampleRate(double x_kHz);
    // A cell's number as the locale reads it without group separators; a text that is no number, or no finite one,
    // is refused.
    static double toNumber(QStringView cell, const QLocale &locale, bool *ok);

signals:
    void headerChanged(QString header);
    void footerChanged(QString footer);
    void resultChanged();

private:
    class CellSplitter;
    class NumberReader;

    ParseStatus parseOnce();
    int lineCount() const { return m_lineStarts.size(); }
    QStringView line(int i) const;
    // Lines [first, end) joined with "\n", as they stand in the file.
    QString linesText(int first, int end) const;
    ParseStatus buildSpectrum(const QVector<double> &frequencies, const QVector<double> &a, const QVector<double> &b);

    ParseStatus m_status = NotInitialized;
    // The file's text, and where each of its lines starts; a line ends before the next line's "\n".
    QString m_text;
    QVector<int> m_lineStarts;
    StringTableModel *m_tableModel;
    QRegularExpression m_columnSeparator;
    QLocale m_numberParsingLocale;
    int m_columnScheme = RealImag;
    int m_nHeaderLines = 0;
    bool m_footerIgnored = false;
    QelAlgo::ComplexCurve m_curve;
};
