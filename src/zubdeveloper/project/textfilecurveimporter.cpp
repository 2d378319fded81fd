#include "zubdeveloper/project/textfilecurveimporter.h"

#include "zubdeveloper/project/stringtablemodel.h"

#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr int UTF8Mib = 106;
constexpr int UTF16BEMib = 1013;
constexpr int UTF16LEMib = 1014;

QelAlgo::ComplexCurve noCurve()
{
    return {QelAlgo::ComplexFloatVector(), QelAlgo::SamplingMetaData(QelAlgo::SamplingMetaData::DefaultSampleRate, 0)};
}

// What PCRE's \s matches without Unicode properties, which is how the separator expressions are compiled.
bool isRegexSpace(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Line i of the text whose lines start at the offsets; it ends before the next line's "\n".
QStringView lineOf(const QString &text, const QVector<int> &starts, int i)
{
    const int end = i + 1 < starts.size() ? starts.at(i + 1) - 1 : text.size();
    return QStringView(text).mid(starts.at(i), end - starts.at(i));
}

// std::polar on single-precision values, with its results for a negative or non-finite magnitude or angle.
std::complex<float> polar(float magnitude, float angle)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (std::isnan(magnitude) || std::signbit(magnitude))
        return {nan, nan};
    if (!std::isfinite(angle))
        return std::isinf(magnitude) ? std::complex<float>(magnitude, nan) : std::complex<float>(nan, nan);
    float re = magnitude * std::cos(angle);
    float im = magnitude * std::sin(angle);
    if (std::isnan(re))
        re = 0.0f;
    if (std::isnan(im))
        im = 0.0f;
    return {re, im};
}

// Whether the frequency is a whole multiple of the digit, as one written with no finer digit is.
bool isMultipleOf(double frequency, double digit)
{
    const double units = frequency / digit;
    return std::abs(units - std::round(units)) <= 1e-6;
}

// Whether every frequency is a whole multiple of the digit, as in a column written with no finer digit.
bool allMultiplesOf(const QVector<double> &frequencies, double digit)
{
    return std::all_of(frequencies.cbegin(), frequencies.cend(), [digit](double f) { return isMultipleOf(f, digit); });
}

} // namespace

// Splits a line into its non-empty cells. The expressions the import dialog offers (a single literal character, a
// run of white space) are split by hand and without copying the cells: a table of ten thousands of lines is split
// again on every change of a setting. Anything else goes to the expression engine.
class TextFileCurveImporter::CellSplitter
{
public:
    explicit CellSplitter(const QRegularExpression &separator)
        : m_separator(separator)
    {
        const QString pattern = separator.pattern();
        if (!separator.isValid()) {
            m_mode = Nothing;
        } else if (separator.patternOptions() != QRegularExpression::NoPatternOption) {
            m_mode = Expression;
        } else if (pattern == QLatin1String("\\s+") || pattern == QLatin1String("\\s")) {
            m_mode = Space;
        } else if (pattern.size() == 2 && pattern.at(0) == QLatin1Char('\\') && pattern.at(1).unicode() < 128
                   && !pattern.at(1).isLetterOrNumber() && !pattern.at(1).isSpace()) {
            m_mode = Literal;
            m_literal = pattern.at(1);
        } else if (pattern.size() == 1 && pattern.at(0).unicode() < 128 && !pattern.at(0).isLetterOrNumber()
                   && !QStringLiteral("\\.^$|()[]*+?{}# ").contains(pattern.at(0))) {
            m_mode = Literal;
            m_literal = pattern.at(0);
        } else {
            m_mode = Expression;
        }
    }

    // Calls cell(QStringView) for each non-empty cell of the line, in order, until it returns false.
    template<typename Cell> void forEachCell(QStringView line, Cell &&cell) const
    {
        const int n = int(line.size());
        const QChar *text = line.data();
        switch (m_mode) {
        case Literal:
        case Space: {
            const auto isSeparator = [this](QChar c) { return m_mode == Space ? isRegexSpace(c) : c == m_literal; };
            int i = 0;
            while (i < n) {
                while (i < n && isSeparator(text[i]))
                    ++i;
                const int start = i;
                while (i < n && !isSeparator(text[i]))
                    ++i;
                if (i > start && !cell(line.mid(start, i - start)))
                    return;
            }
            return;
        }
        case Expression: {
            const QStringList cells = line.toString().split(m_separator, Qt::SkipEmptyParts);
            for (const QString &c : cells) {
                if (!cell(QStringView(c)))
                    return;
            }
            return;
        }
        case Nothing:
            if (n > 0)
                cell(line);
            return;
        }
    }

    QStringList operator()(QStringView line) const
    {
        QStringList cells;
        forEachCell(line, [&cells](QStringView c) {
            cells.append(c.toString());
            return true;
        });
        return cells;
    }

    // The number of cells of the line.
    int count(QStringView line) const
    {
        int cells = 0;
        forEachCell(line, [&cells](QStringView) { return ++cells, true; });
        return cells;
    }

private:
    enum Mode { Literal, Space, Expression, Nothing };

    QRegularExpression m_separator;
    Mode m_mode = Expression;
    QChar m_literal;
};

// Converts cells as QLocale::toDouble does, without group separators: measurement tables have none, and a decimal
// mark taken for one would read 0,001 as 1. Plain decimal numbers in the C or the German locale are converted
// directly, which is many times faster; every other text goes through the locale.
class TextFileCurveImporter::NumberReader
{
public:
    explicit NumberReader(const QLocale &locale)
        : m_locale(locale)
    {
        if (locale == QLocale::c())
            m_decimal = QLatin1Char('.');
        else if (locale.language() == QLocale::German && locale.country() == QLocale::Germany)
            m_decimal = QLatin1Char(',');
        m_locale.setNumberOptions(m_locale.numberOptions() | QLocale::RejectGroupSeparator);
    }

    double operator()(QStringView cell, bool *ok) const
    {
        double value = 0.0;
        if (m_decimal.isNull() || !plainNumber(cell, &value)) {
            value = m_locale.toDouble(cell, ok);
            if (!*ok)
                return 0.0;
        }
        *ok = std::isfinite(value);
        return *ok ? value : 0.0;
    }

    // Whether the cell is minus infinity, the level in dB of a bin without sound.
    bool isMinusInfinity(QStringView cell) const
    {
        bool ok = false;
        const double value = m_locale.toDouble(cell, &ok);
        return ok && std::isinf(value) && value < 0.0;
    }

private:
    // [+-]digits[<decimal>digits][(e|E)[+-]digits] between white space; false for anything else, and for values
    // that are not normal numbers, whose conversion the locale decides.
    bool plainNumber(QStringView cell, double *value) const
    {
        const QChar *p = cell.data();
        const QChar *end = p + cell.size();
        while (p < end && p->isSpace())
            ++p;
        while (end > p && (end - 1)->isSpace())
            --end;
        char buffer[64];
        int n = 0;
        // A cell too long for the buffer is left to the locale: digits of a long mantissa fill it up to its last
        // place, and the exponent's letter and sign must not be written beyond.
        const auto put = [&](char c) {
            if (n >= int(sizeof buffer) - 1)
                return false;
            buffer[n++] = c;
            return true;
        };
        auto copyDigits = [&]() {
            const int before = n;
            while (p < end && isDigit(*p) && put(char(p->unicode())))
                ++p;
            return n > before;
        };
        if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-'))) {
            if (*p == QLatin1Char('-'))
                put('-');
            ++p;
        }
        if (!copyDigits())
            return false;
        if (p < end && *p == m_decimal) {
            if (!put('.'))
                return false;
            ++p;
            if (!copyDigits())
                return false;
        }
        if (p < end && (*p == QLatin1Char('e') || *p == QLatin1Char('E'))) {
            if (!put('e'))
                return false;
            ++p;
            if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-'))) {
                if (!put(char(p->unicode())))
                    return false;
                ++p;
            }
            if (!copyDigits())
                return false;
        }
        if (p != end || n >= int(sizeof buffer) - 1)
            return false;
        const std::from_chars_result parsed = std::from_chars(buffer, buffer + n, *value);
        return parsed.ec == std::errc() && parsed.ptr == buffer + n
            && (*value == 0.0 || std::fpclassify(*value) == FP_NORMAL);
    }

    QLocale m_locale;
    QChar m_decimal;
};

TextFileCurveImporter::TextFileCurveImporter(const QString &path, QObject *parent)
    : QObject(parent)
    , m_tableModel(new StringTableModel(this))
    , m_columnSeparator(QStringLiteral("\\,"))
    , m_numberParsingLocale(QLocale::c())
    , m_curve(noCurve())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_status = FileOpenFailed;
        return;
    }
    try {
        // Read in pieces, so that neither a huge file nor an endless stream is taken into memory whole. A piece
        // as large as the file (at most 1 MiB) reads a regular file at once without a large buffer for a small one.
        const qint64 pieceSize = qBound(qint64(4096), file.size() + 1, qint64(1) << 20);
        QByteArray bytes;
        while (bytes.size() <= MaxFileSize) {
            const QByteArray piece = file.read(pieceSize);
            if (piece.isEmpty())
                break;
            bytes += piece;
        }
        if (bytes.size() > MaxFileSize) {
            m_status = FileReadFailed;
            return;
        }
        // Spreadsheets save "Unicode text" in UTF-16 with a byte order mark, as do many Windows tools: every other
        // byte of such a table is zero, and cut at the first one nothing of it would be left.
        const bool utf16Le = bytes.startsWith("\xFF\xFE");
        if (utf16Le || bytes.startsWith("\xFE\xFF")) {
            m_text = QTextCodec::codecForMib(utf16Le ? UTF16LEMib : UTF16BEMib)->toUnicode(bytes.mid(2));
            // A file cut inside its last character: the codec drops the half left, which would make 0.15 read
            // as 0.1. A character that is no number keeps the cut line from being taken as data.
            if (bytes.size() % 2 != 0)
                m_text += QChar(QChar::ReplacementCharacter);
            bytes.clear();
            const int zero = m_text.indexOf(QChar(0));
            if (zero >= 0)
                m_text.truncate(zero);
        } else {
            // A UTF-8 byte order mark is no part of the first cell.
            if (bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            const int zero = bytes.indexOf('\0');
            if (zero >= 0)
                bytes.truncate(zero);
            // Measurement programs write UTF-8 now and Latin-1 before; read as Latin-1, a UTF-8 header or footer
            // would show its letters garbled. A file with any bytes that are no UTF-8 is Latin-1, where each byte is
            // a character.
            QTextCodec::ConverterState state;
            const QString utf8 = QTextCodec::codecForMib(UTF8Mib)->toUnicode(bytes.constData(), bytes.size(), &state);
            m_text = state.invalidChars == 0 && state.remainingChars == 0 ? utf8 : QString::fromLatin1(bytes);
        }
        // Lines end in "\n" or "\r\n"; spreadsheets on the Mac end them in "\r" alone, and without it as a break
        // such a table would be one line.
        if (m_text.contains(QLatin1Char('\n')))
            m_text.remove(QLatin1Char('\r'));
        else
            m_text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        m_lineStarts.append(0);
        for (int i = m_text.indexOf(QLatin1Char('\n')); i >= 0; i = m_text.indexOf(QLatin1Char('\n'), i + 1))
            m_lineStarts.append(i + 1);
    } catch (const std::bad_alloc &) {
        m_text.clear();
        m_lineStarts.clear();
        m_status = FileReadFailed;
        return;
    }
    m_status = lineCount() < 2 ? FileReadFailed : parseData();
}

TextFileCurveImporter::~TextFileCurveImporter() = default;

QString TextFileCurveImporter::linesText(int first, int end) const
{
    if (first >= end)
        return QString();
    const int from = m_lineStarts.at(first);
    const int to = end < lineCount() ? m_lineStarts.at(end) - 1 : m_text.size();
    return m_text.mid(from, to - from);
}

bool TextFileCurveImporter::isOpen() const
{
    return m_status > FileReadFailed;
}

QString TextFileCurveImporter::errorMsg() const
{
    switch (m_status) {
    case NotInitialized:
        return tr("Not initialized!");
    case FileOpenFailed:
        return tr("File open failed.");
    case FileReadFailed:
        return tr("File read failed.");
    default:
        return QString();
    }
}

QelAlgo::SamplingMetaData TextFileCurveImporter::meta() const
{
    if (m_status == Ready)
        return m_curve.second;
    return QelAlgo::SamplingMetaData(-1.0, QelAlgo::SamplingMetaData::DefaultNSamples);
}

void TextFileCurveImporter::setColumnSeparator(const QRegularExpression &separator)
{
    m_columnSeparator = separator;
    m_status = parseData();
    emit resultChanged();
}

void TextFileCurveImporter::setNumberParsingLocale(const QLocale &locale)
{
    m_numberParsingLocale = locale;
    m_status = parseData();
    emit resultChanged();
}

void TextFileCurveImporter::setColumnScheme(int scheme)
{
    m_columnScheme = scheme;
    m_tableModel->setColumnScheme(scheme);
    m_status = parseData();
    emit resultChanged();
}

void TextFileCurveImporter::setNHeaderLines(int n)
{
    m_nHeaderLines = n;
    const QString header = linesText(0, qBound(0, n, lineCount()));
    m_status = parseData();
    emit headerChanged(header);
    emit resultChanged();
}

void TextFileCurveImporter::setFooterIgnored(bool ignored)
{
    m_footerIgnored = ignored;
    m_status = parseData();
    emit resultChanged();
}

double TextFileCurveImporter::snapSampleRate(double x_kHz)
{
    static const double Rates_kHz[] = {32.0, 44.1, 48.0, 88.2, 96.0, 192.0};
    if (std::isnan(x_kHz))
        return -1.0;
    double best = -1.0;
    double bestDeviation = std::numeric_limits<double>::infinity();
    for (const double rate : Rates_kHz) {
        const double deviation = std::abs(x_kHz - rate) / rate;
        if (deviation < bestDeviation) {
            bestDeviation = deviation;
            best = rate;
        }
    }
    return bestDeviation < 0.05 ? best : -1.0;
}

double TextFileCurveImporter::toNumber(QStringView cell, const QLocale &locale, bool *ok)
{
    return NumberReader(locale)(cell, ok);
}

TextFileCurveImporter::ParseStatus TextFileCurveImporter::parseData()
{
    m_curve = noCurve();
    return parseOnce();
}

TextFileCurveImporter::ParseStatus TextFileCurveImporter::parseOnce()
{
    const int first = qBound(0, m_nHeaderLines, lineCount());
    const int bodyLines = lineCount() - first;
    const CellSplitter split(m_columnSeparator);
    // The table shows the cells of the body lines; they are split again only for the rows a view shows.
    const auto showRows = [&](int rows, int columns) {
        const QString text = m_text;
        const QVector<int> starts = m_lineStarts;
        m_tableModel->setRows(rows, columns,
                              [text, starts, first, split](int row) { return split(lineOf(text, starts, first + row)); });
    };
    const int firstRowCells = bodyLines > 0 ? split.count(line(first)) : 0;
    if (bodyLines == 0 || firstRowCells != 3) {
        showRows(bodyLines, firstRowCells);
        return ColumnsNotIdentified;
    }

    const NumberReader toNumber(m_numberParsingLocale);
    QVector<double> frequencies;
    QVector<double> a;
    QVector<double> b;
    frequencies.reserve(bodyLines);
    a.reserve(bodyLines);
    b.reserve(bodyLines);
    int rows = bodyLines;
    QString footer;
    for (int r = 0; r < bodyLines; ++r) {
        // A line of nothing but blanks looks empty, and ends the data like an empty line.
        if (line(first + r).trimmed().isEmpty())
            break;
        int cells = 0;
        bool ok = true;
        double values[3] = {};
        split.forEachCell(line(first + r), [&](QStringView cell) {
            values[cells] = toNumber(cell, &ok);
            // A level of minus infinity is a magnitude of 0: programs write it for a bin without sound.
            if (!ok && cells == 1 && m_columnScheme == MagnitudeDbPhase && toNumber.isMinusInfinity(cell)) {
                values[cells] = -std::numeric_limits<double>::infinity();
                ok = true;
            }
            return ok && ++cells < 3;
        });
        if (cells == 0 && ok)
            break;
        if (!ok || cells < 3) {
            if (!m_footerIgnored) {
                showRows(bodyLines, firstRowCells);
                return NotANumber;
            }
            footer = linesText(first + r, lineCount());
            rows = r;
            break;
        }
        frequencies.append(values[0]);
        a.append(values[1]);
        b.append(values[2]);
    }
    showRows(rows, firstRowCells);
    emit footerChanged(footer);
    return buildSpectrum(frequencies, a, b);
}

QStringView TextFileCurveImporter::line(int i) const
{
    return lineOf(m_text, m_lineStarts, i);
}

TextFileCurveImporter::ParseStatus
TextFileCurveImporter::buildSpectrum(const QVector<double> &f, const QVector<double> &a, const QVector<double> &b)
{
    const int n = f.size();
    if (n < MinSamples)
        return TooFewSamples;
    // Only the first and the last step are compared in size, to within a hertz: 1.0 in a column of Hz, 0.001 in one
    // of kHz (see the rate below), unless the kHz are written with fewer digits, whose rounding the steps then carry.
    double tolerance = 1.0;
    if (snapSampleRate(2.0 * f[n - 1]) > 0.0) {
        tolerance = 0.001;
        for (const double digit : {1.0, 0.1, 0.01}) {
            if (allMultiplesOf(f, digit)) {
                tolerance = digit;
                break;
            }
        }
    }
    if (std::abs((f[1] - f[0]) - (f[n - 1] - f[n - 2])) > tolerance + 1e-9 * std::abs(f[n - 1]))
        return NonLinearFrequencies;
    // Rows out of order would put their values into the bins of other frequencies. Equal neighbours may be
    // frequencies written with fewer digits than their step needs (a "%g" format does so at the top of a fine grid):
    // then they and the frequencies on either side are multiples of a digit above the step. Any other repeat is a
    // repeated row, and every value after it would be stored a bin above its own.
    const double step = (f[n - 1] - f[0]) / (n - 1);
    const double digit = step > 0.0 ? std::pow(10.0, std::floor(std::log10(step)) + 1.0) : 0.0;
    const auto rounded = [&](int k) {
        return digit > 0.0 && isMultipleOf(f[std::max(k - 2, 0)], digit) && isMultipleOf(f[k], digit)
            && isMultipleOf(f[std::min(k + 1, n - 1)], digit);
    };
    for (int k = 1; k < n; ++k) {
        if (f[k] < f[k - 1] || (f[k] == f[k - 1] && !rounded(k)))
            return NonLinearFrequencies;
    }
    // The first row is the bin at 0 Hz: a table that starts a step or more above it would have every value stored
    // below its own frequency.
    if (std::abs(f[0]) > (f[n - 1] - f[0]) / (n - 1) / 2.0)
        return NonLinearFrequencies;
    if (((n - 1) & (n - 2)) != 0)
        return NotPowerOfTwoPlusOne;
    // The last frequency is taken as half the sampling rate, first read as kHz, then as Hz.
    const double x = 2.0 * f[n - 1];
    double rate = snapSampleRate(x) * 1000.0;
    if (!(rate > 0.0))
        rate = snapSampleRate(x / 1000.0) * 1000.0;
    if (!(rate > 0.0))
        return SampleRateUnknown;

    QelAlgo::ComplexFloatVector values(n);
    for (int k = 0; k < n; ++k) {
        std::complex<float> value;
        switch (m_columnScheme) {
        case RealImag:
            value = {float(a[k]), float(b[k])};
            break;
        case MagnitudePaPhase:
            value = polar(float(a[k]), float(b[k] * M_PI / 180.0));
            break;
        case MagnitudeDbPhase:
            value = polar(float(std::pow(10.0, a[k] / 20.0) * 2e-05), float(b[k] * M_PI / 180.0));
            break;
        default:
            return ColumnsNotIdentified;
        }
        // A negative magnitude, or a value beyond single precision, would be stored as a broken spectrum.
        if (!std::isfinite(value.real()) || !std::isfinite(value.imag()))
            return NotANumber;
        values[k] = value;
    }
    m_curve = {values, QelAlgo::SamplingMetaData(rate, std::uint64_t(n))};
    return Ready;
}
