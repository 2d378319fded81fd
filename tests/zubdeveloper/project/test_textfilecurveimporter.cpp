/*
 * Checks how TextFileCurveImporter turns a text table of frequencies and value pairs into a
 * complex spectrum with its sample rate, and how StringTableModel shows the cells. Small helpers
 * build frequency lists with one deliberate defect each, and a table of cases pairs such contents
 * with settings and the expected status. The importer parses once when it is constructed and again
 * at every setter, so tests construct it on a written file, apply settings and then read status,
 * result and table. Separate tests cover the signals, text encodings, rate snapping and number
 * conversion.
 */
#include "zubdeveloper/project/stringtablemodel.h"
#include "zubdeveloper/project/textfilecurveimporter.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

using Status = TextFileCurveImporter::ParseStatus;
using QelAlgo::ComplexCurve;

// Comma-separated rows "f,a,b" with the frequencies of the list and the same two values in every row.
QByteArray table(const QVector<double> &frequencies, const char *values = "0.1,0")
{
    // The 'g' format drops trailing zeros, so 3000.0 is written "3000". Its ten digits are more
    // than significant() and rounded() leave in the lists used here, so a coarsely written
    // frequency reaches the file just as coarse.
    QByteArray text;
    for (const double f : frequencies)
        text += QByteArray::number(f, 'g', 10) + ',' + values + '\n';
    return text;
}

// n frequencies from 0 up to last in equal steps.
QVector<double> uniform(int n, double last)
{
    // n must be at least 2. Multiplying before dividing makes the last entry exactly last.
    // uniform(8, 21000) gives 0 to 21000 in steps of 3000, which is why the cases can append a
    // ninth row at 24000 by hand.
    QVector<double> f(n);
    for (int k = 0; k < n; ++k)
        f[k] = last * k / (n - 1);
    return f;
}

// 17 frequencies that start with a step of 100 and end with the given step at 24000; the steps between differ
// widely.
QVector<double> unevenSteps(double lastStep)
{
    // The case with a last step of 100.9 is expected to pass and the one with 101.5 is not,
    // although the steps between are equally uneven in both. The first and last step decide here,
    // with a tolerance of about one percent, and a rising but irregular middle alone does not fail
    // a table.
    QVector<double> f {0, 100};
    double x = 100;
    // The 13 passes add 3000 seven times and 300 six times to 100 and end at 22900. That is still
    // below 24000 - lastStep, so the list rises throughout, and its 17 = 2^4+1 entries satisfy the
    // count check.
    for (int k = 2; k < 15; ++k) {
        x += k % 2 ? 300 : 3000;
        f.append(x);
    }
    f.append(24000.0 - lastStep);
    f.append(24000.0);
    return f;
}

// The frequencies with the one at k and the one after it exchanged.
QVector<double> swapped(QVector<double> f, int k)
{
    // k + 1 must still be a valid index. With 17 entries up to 24000 and k = 7, the pair 10500,
    // 12000 becomes 12000, 10500, while the first and last steps stay 1500; only a look at the
    // rows between can find it.
    std::swap(f[k], f[k + 1]);
    return f;
}

// The frequencies with the one at k written twice and the last one dropped, as a table with a repeated row has them.
QVector<double> repeated(QVector<double> f, int k)
{
    // Dropping the last entry keeps the count valid. With 17 entries up to 24000 and k = 5, 7500
    // appears twice and the list ends at 22500. That means a rate of 45 kHz, which would still
    // snap to 44.1, so neither the count nor the rate check would refuse the table.
    f.insert(k, f.at(k));
    f.removeLast();
    return f;
}

// The frequencies moved up by the offset.
QVector<double> shifted(QVector<double> f, double offset)
{
    // All steps stay as they were, so only the first frequency can give the table away. With 33
    // entries up to 24000 the step is 750: an offset of 750 is a whole bin, 300 is less than half
    // of one. Both ends, 24750 and 24300, still lie close enough to 24000 to snap to 48 kHz.
    for (double &x : f)
        x += offset;
    return f;
}

// The frequencies rounded to a fixed number of decimals; halves go away from zero. The 33 entries
// up to 16 have a step of 0.5 and become 0, 1, 1, 2, 2, 3, so neighbours repeat without any row
// being written twice.
QVector<double> rounded(QVector<double> f, int decimals)
{
    for (double &x : f)
        x = std::round(x * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    return f;
}

// The frequencies written with the given number of significant digits, as a "%g" format writes them: the high ones
// with fewer decimals than the low ones.
QVector<double> significant(QVector<double> f, int digits)
{
    // Formatting and reading back gives exactly the number that the written digits stand for. With
    // 32769 entries up to 24000 the step is about 0.73; at five digits the values above 10000 are
    // whole numbers, so some neighbours become equal.
    for (double &x : f)
        x = QByteArray::number(x, 'g', digits).toDouble();
    return f;
}

// The plain table that most cases alter in one place: 0 to 24000 Hz in steps of 3000. Nine rows
// are the smallest count accepted, as eight are too few.
QByteArray nineRows()
{
    return table(uniform(9, 24000));
}

// What a case changes in the importer before its status is read. The defaults stand for the
// importer's own, and apply() skips a field that still has its default. Cases fill the fields by
// position: {2} means two header lines, and {0, nullptr, false, 0, true} only ignores the footer.
struct Settings
{
    int headerLines = 0;
    const char *separator = nullptr; // the default comma when null
    bool german = false;
    int scheme = TextFileCurveImporter::RealImag;
    bool footerIgnored = false;
};

struct ParseCase
{
    // Also the name of the generated test, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    QByteArray content;
    Settings settings;
    Status status;
    // In Hz, like the rate the importer reports, even when the table is written in kHz.
    double rate = 0; // for Ready
    int bins = 0; // for Ready
};

// GoogleTest prints a parameter with this operator; without it a failure would show the raw bytes
// of the struct.
std::ostream &operator<<(std::ostream &os, const ParseCase &c)
{
    return os << c.name;
}

// Nine rows from 0 to 24 kHz with every number written with three decimals and the given decimal mark, the columns
// separated by semicolons.
QByteArray threeDecimals(char mark)
{
    QByteArray text;
    // The frequencies are in kHz, 0.000 to 24.000. Three decimals look just like a group of
    // thousands: with the mark read as a separator, 24.000 would become 24000, a plausible last
    // frequency in Hz, and the rate would still come out as 48 kHz. The wrong reading has to be
    // refused at the cell.
    for (int k = 0; k <= 8; ++k)
        text += QByteArray::number(3.0 * k, 'f', 3) + ";0.100;0.000\n";
    return text.replace('.', mark);
}

// The text in UTF-16 with its byte order mark, as spreadsheets save "Unicode text" and Windows tools write tables.
QByteArray utf16(const QByteArray &latin1, bool bigEndian)
{
    // Each Latin-1 byte becomes exactly one UTF-16 unit, so no surrogate pairs arise and the loop
    // can write two bytes per character. The digit 5 is 35 00 in little endian and 00 35 in big
    // endian. Chopping one byte from the end thus leaves 35 in the first case and 00 in the
    // second.
    const QString text = QString::fromLatin1(latin1);
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

QByteArray footerFile()
{
    // The last footer line has three numeric cells on purpose. The footer begins at the first row
    // that is not numeric and runs to the end of the file, so this line must not be taken as data
    // again. There is no line break after it, hence 12 rows in all.
    return nineRows() + "Measured with a microphone\n3 averages\n1000,2,3";
}

const std::vector<ParseCase> &parseCases()
{
    // The comments give the reason for a group of cases; the numbers decide the rest. A last
    // frequency of 23500 means 47 kHz, about 2% below 48, while 20000 means 40 kHz, about 9% below
    // 44.1. A table ending at 24.9 kHz means 49.8 kHz and would still snap to 48, so its last step
    // of 3.9 after steps of 3 must refuse it. Rounding to a tenth turns a step of 0.75 into 0.8
    // and 0.7, a difference of the same tenth that the digits can explain, and passes.
    static const std::vector<ParseCase> cases {
        {"hz_table_fits_48_as_hz", nineRows(), {}, TextFileCurveImporter::Ready, 48000, 9},
        {"khz_table_fits_48_at_once", table(uniform(9, 24)), {}, TextFileCurveImporter::Ready, 48000, 9},
        {"last_23500_hz_is_near_48", table(uniform(9, 23500)), {}, TextFileCurveImporter::Ready, 48000, 9},
        {"last_20000_hz_fits_no_rate", table(uniform(9, 20000)), {}, TextFileCurveImporter::SampleRateUnknown},
        {"last_22050_hz_is_44_1", table(uniform(9, 22050)), {}, TextFileCurveImporter::Ready, 44100, 9},
        {"last_96000_hz_is_192", table(uniform(9, 96000)), {}, TextFileCurveImporter::Ready, 192000, 9},
        {"eight_rows_are_too_few", table(uniform(8, 24000)), {}, TextFileCurveImporter::TooFewSamples},
        {"ten_rows_are_no_power_of_two_plus_one", table(uniform(10, 24000)), {},
         TextFileCurveImporter::NotPowerOfTwoPlusOne},
        {"seventeen_rows", table(uniform(17, 24000)), {}, TextFileCurveImporter::Ready, 48000, 17},
        {"steps_100_and_101_5_are_not_linear", table(unevenSteps(101.5)), {},
         TextFileCurveImporter::NonLinearFrequencies},
        {"steps_100_and_100_9_pass", table(unevenSteps(100.9)), {}, TextFileCurveImporter::Ready, 48000, 17},
        // Values of rows out of order would land in the bins of other frequencies.
        {"rows_out_of_order_are_not_linear", table(swapped(uniform(17, 24000), 7)), {},
         TextFileCurveImporter::NonLinearFrequencies},
        // Frequencies written with few decimals may repeat where the step is below their last digit.
        {"rounded_frequencies_may_repeat", table(rounded(uniform(33, 16), 0)), {}, TextFileCurveImporter::Ready,
         32000, 33},
        // Above 10 kHz five digits leave no decimal for a step below 1 Hz, so such frequencies repeat there.
        {"five_significant_digits_may_repeat_at_the_top", table(significant(uniform(32769, 24000), 5)), {},
         TextFileCurveImporter::Ready, 48000, 32769},
        {"five_significant_khz_digits_may_repeat_at_the_top", table(significant(uniform(32769, 24), 5)), {},
         TextFileCurveImporter::Ready, 48000, 32769},
        // A repeated row would put every value after it into the bin above its own.
        {"repeated_hz_row_is_not_linear", table(repeated(uniform(17, 24000), 5)), {},
         TextFileCurveImporter::NonLinearFrequencies},
        {"repeated_khz_row_is_not_linear", table(repeated(uniform(17, 24), 5)), {},
         TextFileCurveImporter::NonLinearFrequencies},
        // Steps that differ by a tenth of a kHz are as uneven as steps that differ by a hundred Hz.
        {"khz_steps_3_and_3_9_are_not_linear", table(uniform(8, 21) << 24.9), {},
         TextFileCurveImporter::NonLinearFrequencies},
        {"hz_steps_3000_and_3900_are_not_linear", table(uniform(8, 21000) << 24900), {},
         TextFileCurveImporter::NonLinearFrequencies},
        {"khz_rounded_to_a_tenth_pass", table(rounded(uniform(33, 24), 1)), {}, TextFileCurveImporter::Ready, 48000,
         33},
        {"khz_rounded_to_hz_pass", table(rounded(uniform(33, 22.05), 3)), {}, TextFileCurveImporter::Ready, 44100,
         33},
        // The first row is the bin at 0 Hz: a table that starts a step higher would be stored a step too low.
        {"first_frequency_a_step_above_zero", table(shifted(uniform(33, 24000), 750)), {},
         TextFileCurveImporter::NonLinearFrequencies},
        {"first_frequency_within_half_a_step_of_zero", table(shifted(uniform(33, 24000), 300)), {},
         TextFileCurveImporter::Ready, 48000, 33},
        {"first_row_of_two_cells", "0,1\n" + nineRows(), {}, TextFileCurveImporter::ColumnsNotIdentified},
        {"first_row_of_four_cells", "0,1,2,3\n" + nineRows(), {}, TextFileCurveImporter::ColumnsNotIdentified},
        {"later_row_of_four_cells", table(uniform(8, 21000)) + "24000,0.1,0,7\n", {}, TextFileCurveImporter::Ready,
         48000, 9},
        {"later_row_of_two_cells", nineRows() + "27000,0.1\n", {}, TextFileCurveImporter::NotANumber},
        {"later_row_of_two_cells_starts_the_footer", nineRows() + "27000,0.1\n", {0, nullptr, false, 0, true},
         TextFileCurveImporter::Ready, 48000, 9},
        {"trailing_empty_line", nineRows() + "\n", {}, TextFileCurveImporter::Ready, 48000, 9},
        // A line of nothing but blanks looks empty and ends the data like one.
        {"trailing_line_of_blanks", nineRows() + " \t \r\n", {}, TextFileCurveImporter::Ready, 48000, 9},
        {"line_of_blanks_ends_the_data", nineRows() + "   \n" + table(uniform(8, 21000)), {},
         TextFileCurveImporter::Ready, 48000, 9},
        {"empty_line_ends_the_data", nineRows() + "\n" + table(uniform(8, 21000)), {}, TextFileCurveImporter::Ready,
         48000, 9},
        {"footer_ignored", footerFile(), {0, nullptr, false, 0, true}, TextFileCurveImporter::Ready, 48000, 9},
        {"footer_not_ignored", footerFile(), {}, TextFileCurveImporter::NotANumber},
        {"header_lines_skipped", "Frequency,Real,Imag\nHz,Pa,Pa\n" + nineRows(), {2},
         TextFileCurveImporter::Ready, 48000, 9},
        {"more_header_lines_than_lines", "a\nb", {3}, TextFileCurveImporter::ColumnsNotIdentified},
        {"german_semicolons", QByteArray("0;85,5;-90\n") + "3000;85,5;-90\n6000;85;0\n9000;85;0\n12000;85;0\n"
                                                           "15000;85;0\n18000;85;0\n21000;85;0\n24000;85;0\n",
         {0, "\\;", true, TextFileCurveImporter::MagnitudeDbPhase}, TextFileCurveImporter::Ready, 48000, 9},
        {"german_line_split_at_its_comma", "1000;85,5;-90\n", {0, "\\,", true},
         TextFileCurveImporter::ColumnsNotIdentified},
        // A decimal mark read as a group separator would make every value a thousand times larger.
        {"decimal_points_under_the_comma_mark", threeDecimals('.'), {0, "\\;", true},
         TextFileCurveImporter::NotANumber},
        {"decimal_commas_under_the_dot_mark", threeDecimals(','), {0, "\\;"}, TextFileCurveImporter::NotANumber},
        {"decimal_commas_under_the_comma_mark", threeDecimals(','), {0, "\\;", true}, TextFileCurveImporter::Ready,
         48000, 9},
        {"white_space_separator", nineRows().replace(',', " \t "), {0, "\\s+"}, TextFileCurveImporter::Ready, 48000,
         9},
        {"blanks_around_cells", nineRows().replace(',', " , "), {}, TextFileCurveImporter::Ready, 48000, 9},
        {"crlf_line_ends", nineRows().replace("\n", "\r\n"), {}, TextFileCurveImporter::Ready, 48000, 9},
        // Spreadsheets on the Mac write "CSV (Macintosh)" with a carriage return alone at each line end.
        {"cr_line_ends", nineRows().replace("\n", "\r"), {}, TextFileCurveImporter::Ready, 48000, 9},
        {"cr_line_ends_and_a_header", "Frequency;Level;Phase\r" + nineRows().replace(',', ';').replace("\n", "\r"),
         {1, "\\;"}, TextFileCurveImporter::Ready, 48000, 9},
        // Spreadsheets write UTF-8 text with a byte order mark in front of the first cell.
        {"utf8_byte_order_mark", "\xEF\xBB\xBF" + nineRows(), {}, TextFileCurveImporter::Ready, 48000, 9},
        {"utf16_little_endian", utf16(nineRows().replace("\n", "\r\n"), false), {}, TextFileCurveImporter::Ready,
         48000, 9},
        {"utf16_big_endian_tabs_and_header",
         utf16("Frequency\tLevel\tPhase [\xb0]\n" + nineRows().replace(',', '\t'), true), {1, "\\s+"},
         TextFileCurveImporter::Ready, 48000, 9},
        // A file cut inside its last character: the half left of it must not vanish and leave 0.1 for 0.15.
        {"utf16_little_endian_cut_inside_the_last_digit",
         utf16(table(uniform(8, 21000)) + "24000,0.1,0.15", false).chopped(1), {}, TextFileCurveImporter::NotANumber},
        {"utf16_big_endian_cut_inside_the_last_digit",
         utf16(table(uniform(8, 21000)) + "24000,0.1,0.15", true).chopped(1), {}, TextFileCurveImporter::NotANumber},
        {"text_after_a_zero_byte_is_ignored", nineRows() + QByteArray(1, '\0') + "27000,0.1,0\n", {},
         TextFileCurveImporter::Ready, 48000, 9},
        {"one_letter_and_a_line_break", "x\n", {}, TextFileCurveImporter::ColumnsNotIdentified},
        // Cells that convert to no finite number are not numbers.
        {"nan_cell", table(uniform(8, 21000)) + "24000,nan,0\n", {}, TextFileCurveImporter::NotANumber},
        {"inf_cell", table(uniform(8, 21000)) + "24000,0.1,inf\n", {}, TextFileCurveImporter::NotANumber},
        {"nan_cell_starts_the_footer", table(uniform(9, 24000)) + "27000,NaN,0\n", {0, nullptr, false, 0, true},
         TextFileCurveImporter::Ready, 48000, 9},
        {"overflowing_cell", table(uniform(8, 21000)) + "24000,1e400,0\n", {}, TextFileCurveImporter::NotANumber},
        // Values that give no finite spectrum value are not numbers either.
        {"negative_magnitude", table(uniform(9, 24000), "-1,0"), {0, nullptr, false, 1},
         TextFileCurveImporter::NotANumber},
        {"real_part_beyond_single_precision", table(uniform(9, 24000), "1e39,0"), {},
         TextFileCurveImporter::NotANumber},
        {"level_beyond_single_precision", table(uniform(9, 24000), "1000,0"), {0, nullptr, false, 2},
         TextFileCurveImporter::NotANumber},
    };
    return cases;
}

class TextImporterTest : public ::testing::Test
{
protected:
    // Returns the path of a new file in the test's own directory. The default name is the same for
    // every call and the file is truncated, so a test that needs two files at once must name them.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QString write(const QByteArray &content, const QString &name = QStringLiteral("table.txt"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // The QFile is destroyed on return, which closes it and writes out its buffer before the
        // caller opens the path.
        return path;
    }

    static void apply(TextFileCurveImporter &importer, const Settings &s)
    {
        // Each setter parses at once, so a case with several settings passes through other
        // outcomes on the way; only the status after the last setter counts. A zero, null or false
        // field calls nothing, which leaves the importer's default in force and tests that default
        // too.
        if (s.headerLines)
            importer.setNHeaderLines(s.headerLines);
        if (s.separator)
            importer.setColumnSeparator(QRegularExpression(QLatin1String(s.separator)));
        if (s.german)
            importer.setNumberParsingLocale(QLocale(QLocale::German, QLocale::Germany));
        if (s.scheme)
            importer.setColumnScheme(s.scheme);
        if (s.footerIgnored)
            importer.setFooterIgnored(true);
    }

    static void expectEmpty(const TextFileCurveImporter &importer)
    {
        // After any failure the result has no values and a grid of no samples, while meta() falls
        // back to a placeholder of 8193 samples at a rate of -1. Its step follows from the usual
        // formula, pi * rate / (samples - 1) = -pi / 8192, so the negative rate marks the grid as
        // unknown.
        EXPECT_TRUE(importer.result().first.isEmpty());
        EXPECT_EQ(importer.result().second.nSamples(), 0u);
        EXPECT_EQ(importer.meta().sampleRate, -1.0);
        EXPECT_EQ(importer.meta().nSamples(), 8193u);
        EXPECT_DOUBLE_EQ(importer.meta().omegaStep, -M_PI / 8192);
    }

    QTemporaryDir m_dir;
};

class TextImporterParse : public TextImporterTest, public ::testing::WithParamInterface<ParseCase>
{
};

TEST_P(TextImporterParse, EndsWithTheStatusAndGridOfTheTable)
{
    const ParseCase &c = GetParam();
    TextFileCurveImporter importer(write(c.content));
    // A table that is refused still counts as open: isOpen() and errorMsg() speak of reading the
    // file, status() of what was found in it.
    ASSERT_TRUE(importer.isOpen());
    apply(importer, c.settings);
    EXPECT_EQ(importer.status(), c.status);
    EXPECT_TRUE(importer.errorMsg().isEmpty());
    // A refused table has no rate or bins to compare, so it is only checked that nothing is left
    // over from it.
    if (c.status != TextFileCurveImporter::Ready) {
        expectEmpty(importer);
        return;
    }
    const ComplexCurve curve = importer.result();
    EXPECT_EQ(curve.second.sampleRate, c.rate);
    EXPECT_EQ(curve.second.nSamples(), std::uint64_t(c.bins));
    ASSERT_EQ(curve.first.size(), c.bins);
    // The bins reach from 0 to half the rate, so the step in rad/s is 2 pi * (rate / 2) / (bins -
    // 1). For nine bins at 48000 Hz that is 2 pi * 3000, about 18850.
    EXPECT_DOUBLE_EQ(curve.second.omegaStep, M_PI * c.rate / (c.bins - 1));
    EXPECT_EQ(curve.second.timeOffset_ms, 0.0);
    EXPECT_EQ(importer.meta().sampleRate, c.rate);
    for (const std::complex<float> &v : curve.first)
        EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
}

INSTANTIATE_TEST_SUITE_P(Tables, TextImporterParse, ::testing::ValuesIn(parseCases()),
                         [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// The array writes all its files before the loop starts, so each needs a name of its own. A single
// line without a line break counts as unreadable, whereas "x" with a break is opened and then
// refused by the parser. Text ends at the first zero byte, so a file that begins with one has no
// text at all.
TEST_F(TextImporterTest, FilesThatCannotBeReadAreNotOpen)
{
    const struct
    {
        QString path;
        Status status;
        const char *message;
    } cases[] = {
        {m_dir.filePath(QStringLiteral("missing.txt")), TextFileCurveImporter::FileOpenFailed, "File open failed."},
        {write(QByteArray(), QStringLiteral("empty.txt")), TextFileCurveImporter::FileReadFailed, "File read failed."},
        {write("0,0.1,0", QStringLiteral("oneline.txt")), TextFileCurveImporter::FileReadFailed, "File read failed."},
        {write(QByteArray(1, '\0') + nineRows(), QStringLiteral("zero.txt")), TextFileCurveImporter::FileReadFailed,
         "File read failed."},
    };
    for (const auto &c : cases) {
        TextFileCurveImporter importer(c.path);
        EXPECT_EQ(importer.status(), c.status) << c.path.toStdString();
        EXPECT_FALSE(importer.isOpen());
        EXPECT_EQ(importer.errorMsg(), QLatin1String(c.message));
        expectEmpty(importer);
    }
}

TEST_F(TextImporterTest, AFileLargerThanAnyTableIsRefusedUnread)
{
    const QString path = write(nineRows());
    {
        QFile file(path);
        // ReadWrite keeps the nine rows, which WriteOnly alone would truncate. Growing the file
        // fills it with zero bytes, at which the text ends. The table itself would therefore be
        // ready for import, and only the size, one byte over the limit, can cause the refusal.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(TextFileCurveImporter::MaxFileSize + 1));
    }
    TextFileCurveImporter importer(path);
    EXPECT_EQ(importer.status(), TextFileCurveImporter::FileReadFailed);
    EXPECT_FALSE(importer.isOpen());
}

TEST_F(TextImporterTest, ColumnSchemesGiveTheComplexValues)
{
    // Row k: frequency 3000 k, a = 1 + k / 4, b = 30 k.
    QByteArray text;
    // The last row is 24000, 3, 240. Row 2 holds a = 1.5 and b = 60: as real and imaginary part it
    // is (1.5, 60), as magnitude and phase in degrees about (0.75, 1.3). As a level, the magnitude
    // is 2e-05 * 10^(1.5 / 20) instead.
    for (int k = 0; k < 9; ++k)
        text += QByteArray::number(3000 * k) + ',' + QByteArray::number(1.0 + k / 4.0) + ',' + QByteArray::number(30 * k)
            + '\n';
    TextFileCurveImporter importer(write(text));
    for (const int scheme : {0, 1, 2}) {
        importer.setColumnScheme(scheme);
        ASSERT_EQ(importer.status(), TextFileCurveImporter::Ready) << scheme;
        const QelAlgo::ComplexFloatVector values = importer.result().first;
        ASSERT_EQ(values.size(), 9);
        for (int k = 0; k < 9; ++k) {
            const double a = 1.0 + k / 4.0;
            const double angle = 30.0 * k * M_PI / 180.0;
            std::complex<float> expected;
            if (scheme == 0)
                expected = {float(a), float(30 * k)};
            else
                expected = std::polar(float(scheme == 1 ? a : std::pow(10.0, a / 20.0) * 2e-05), float(angle));
            // The tolerance grows with the magnitude, because the level scheme gives values near
            // 2e-05, for which a fixed 1e-6 would be far too loose. The small constant is a floor
            // for results close to zero.
            EXPECT_NEAR(values[k].real(), expected.real(), 1e-6 * std::abs(expected) + 1e-12) << scheme << " " << k;
            EXPECT_NEAR(values[k].imag(), expected.imag(), 1e-6 * std::abs(expected) + 1e-12) << scheme << " " << k;
        }
    }
}

TEST_F(TextImporterTest, NinetyFourDecibelsAreOnePascal)
{
    // 2e-05 * 10^(94 / 20) is 1.00237, one pascal up to the rounding of the level. A phase of 0
    // must leave the imaginary part exactly zero.
    TextFileCurveImporter importer(write(table(uniform(9, 24000), "94,0")));
    importer.setColumnScheme(TextFileCurveImporter::MagnitudeDbPhase);
    ASSERT_EQ(importer.status(), TextFileCurveImporter::Ready);
    for (const std::complex<float> &v : importer.result().first) {
        EXPECT_NEAR(v.real(), 1.0024, 1e-4);
        EXPECT_EQ(v.imag(), 0.0f);
    }
}

// Programs that compute the level as 20 log10 of the magnitude write a bin without sound as "-Inf" (MATLAB) or "-inf"
// (C, Python): a level, not a broken value. As a real part or a magnitude in Pa it is no number.
TEST_F(TextImporterTest, ALevelOfMinusInfinityIsABinWithoutSound)
{
    // mid(1, 7) takes 3000 to 21000, so the rows with the infinite level are the first and the
    // last of nine. Both spellings are covered, and both bins must become exactly zero rather than
    // merely small.
    QByteArray text = "0,-Inf,0\n" + table(uniform(9, 24000).mid(1, 7), "94,0") + "24000,-inf,0\n";
    TextFileCurveImporter importer(write(text));
    importer.setColumnScheme(TextFileCurveImporter::MagnitudeDbPhase);
    ASSERT_EQ(importer.status(), TextFileCurveImporter::Ready);
    const QelAlgo::ComplexFloatVector values = importer.result().first;
    ASSERT_EQ(values.size(), 9);
    EXPECT_EQ(values.first(), std::complex<float>(0.0f, 0.0f));
    EXPECT_EQ(values.last(), std::complex<float>(0.0f, 0.0f));
    for (int k = 1; k < 8; ++k)
        EXPECT_NEAR(values[k].real(), 1.0024, 1e-4) << k;
    for (const int scheme : {TextFileCurveImporter::RealImag, TextFileCurveImporter::MagnitudePaPhase}) {
        importer.setColumnScheme(scheme);
        EXPECT_EQ(importer.status(), TextFileCurveImporter::NotANumber) << scheme;
    }
}

TEST_F(TextImporterTest, GermanNumbersWithSemicolonsReadAsTheirValues)
{
    // The rows start at 1000 and end at 1000 + 2875 * 8 = 24000. The first frequency is less than
    // half a step above zero and is accepted as the bin at 0 Hz. "1,5e1" is 15, a decimal comma
    // together with an exponent.
    QByteArray text = "1000;85,5;-90\n";
    for (int k = 1; k < 9; ++k)
        text += QByteArray::number(1000 + 2875 * k) + ";1,5e1;0\n";
    TextFileCurveImporter importer(write(text));
    importer.setNumberParsingLocale(QLocale(QLocale::German, QLocale::Germany));
    importer.setColumnSeparator(QRegularExpression(QStringLiteral("\\;")));
    ASSERT_EQ(importer.status(), TextFileCurveImporter::Ready);
    EXPECT_EQ(importer.result().first.first(), std::complex<float>(85.5f, -90.0f));
    EXPECT_EQ(importer.result().first.last(), std::complex<float>(15.0f, 0.0f));
    // The table keeps the cells as they are written in the file; the conversion to numbers does
    // not change them.
    EXPECT_EQ(importer.tableModel()->matrix().first(), (QStringList {"1000", "85,5", "-90"}));
    EXPECT_EQ(importer.meta().sampleRate, 48000.0);

    // Split at its comma, the same first line has two cells.
    importer.setColumnSeparator(QRegularExpression(QStringLiteral("\\,")));
    EXPECT_EQ(importer.status(), TextFileCurveImporter::ColumnsNotIdentified);
    EXPECT_EQ(importer.tableModel()->matrix().first(), (QStringList {"1000;85", "5;-90"}));
}

TEST_F(TextImporterTest, AnIgnoredFooterIsCutOffAndAnnounced)
{
    TextFileCurveImporter importer(write(footerFile()));
    // The first parse happened in the constructor, before the spy existed, so the single signal
    // expected below comes from setFooterIgnored(true) alone.
    QSignalSpy footer(&importer, &TextFileCurveImporter::footerChanged);
    ASSERT_EQ(importer.status(), TextFileCurveImporter::NotANumber);
    EXPECT_EQ(importer.tableModel()->rowCount(), 12);

    importer.setFooterIgnored(true);
    ASSERT_EQ(importer.status(), TextFileCurveImporter::Ready);
    ASSERT_EQ(footer.count(), 1);
    EXPECT_EQ(footer.first().first().toString(),
              QStringLiteral("Measured with a microphone\n3 averages\n1000,2,3"));
    EXPECT_EQ(importer.tableModel()->rowCount(), 9);
    EXPECT_EQ(importer.result().first.size(), 9);

    // Parsed without footer handling again: every row is in the table.
    importer.setFooterIgnored(false);
    EXPECT_EQ(importer.status(), TextFileCurveImporter::NotANumber);
    EXPECT_EQ(importer.tableModel()->rowCount(), 12);
    expectEmpty(importer);
}

TEST_F(TextImporterTest, RowsAfterAnEmptyLineStayInTheTableButAreNoData)
{
    // Nine rows, an empty line, eight more rows and the empty rest after the last break make 19.
    // The eight rows are valid numbers, yet they start at 0 again and must not join the curve.
    TextFileCurveImporter importer(write(nineRows() + "\n" + table(uniform(8, 21000))));
    ASSERT_EQ(importer.status(), TextFileCurveImporter::Ready);
    EXPECT_EQ(importer.result().first.size(), 9);
    // The empty line and the last, empty one count as rows without cells.
    EXPECT_EQ(importer.tableModel()->rowCount(), 19);
    EXPECT_TRUE(importer.tableModel()->matrix().at(9).isEmpty());
    EXPECT_EQ(importer.tableModel()->matrix().at(10).size(), 3);
}

TEST_F(TextImporterTest, HeaderLinesAreAnnouncedAndLeaveTheTable)
{
    TextFileCurveImporter importer(write("Frequency,Real,Imag\nHz,Pa,Pa\n" + nineRows()));
    // Without header lines set, the first row has three cells, so the columns are found and the
    // failure is in converting "Frequency" to a number.
    EXPECT_EQ(importer.status(), TextFileCurveImporter::NotANumber);
    QSignalSpy header(&importer, &TextFileCurveImporter::headerChanged);
    importer.setNHeaderLines(2);
    EXPECT_EQ(importer.status(), TextFileCurveImporter::Ready);
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(header.first().first().toString(), QStringLiteral("Frequency,Real,Imag\nHz,Pa,Pa"));
    EXPECT_EQ(importer.tableModel()->matrix().first(), (QStringList {"0", "0.1", "0"}));

    // More header lines than the file has: all of them are header, nothing is left.
    TextFileCurveImporter two(write("a,b,c\nd,e,f", QStringLiteral("two.txt")));
    QSignalSpy twoHeader(&two, &TextFileCurveImporter::headerChanged);
    two.setNHeaderLines(3);
    EXPECT_EQ(two.status(), TextFileCurveImporter::ColumnsNotIdentified);
    EXPECT_EQ(twoHeader.first().first().toString(), QStringLiteral("a,b,c\nd,e,f"));
    EXPECT_EQ(two.tableModel()->rowCount(), 0);
}

struct HeaderTextCase
{
    const char *name;
    // Must be two complete lines with a break at the end: the test takes two header lines and
    // appends the data rows directly.
    QByteArray header;
    QString shown;
};

class TextImporterHeaderText : public TextImporterTest, public ::testing::WithParamInterface<HeaderTextCase>
{
};

// Measurement programs write their tables in UTF-8 now and in Latin-1 before: the header shows the letters either way.
TEST_P(TextImporterHeaderText, ShowsTheLettersOfTheFile)
{
    const HeaderTextCase &c = GetParam();
    TextFileCurveImporter importer(write(c.header + nineRows()));
    QSignalSpy header(&importer, &TextFileCurveImporter::headerChanged);
    importer.setNHeaderLines(2);
    EXPECT_EQ(importer.status(), TextFileCurveImporter::Ready);
    ASSERT_EQ(header.count(), 1);
    // Compared as UTF-8 strings, which GoogleTest can print when they differ.
    EXPECT_EQ(header.first().first().toString().toStdString(), c.shown.toStdString());
}

// In the last case the bytes c2 b0 would be one degree sign in UTF-8, but the lone fc on the next
// line is invalid there, so the whole text is read as Latin-1 and shows two characters. The byte
// order mark stands in a literal of its own because the F that follows would otherwise be read as
// part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TextImporterHeaderText,
    ::testing::Values(
        HeaderTextCase {"utf8",
                        "Frequenz,Pegel [dB],Phase [\xc2\xb0]\nMessung f\xc3\xbcr M\xc3\xbcller \xe2\x80\x93 Saal\n",
                        QStringLiteral("Frequenz,Pegel [dB],Phase [\u00b0]\nMessung f\u00fcr M\u00fcller \u2013 Saal")},
        HeaderTextCase {"utf8WithByteOrderMark",
                        "\xef\xbb\xbf"
                        "Frequency,Level,Phase [\xc2\xb0]\n\xe6\xb8\xac\xe5\xae\x9a \xf0\x9f\x8e\xa4\n",
                        QStringLiteral("Frequency,Level,Phase [\u00b0]\n\u6e2c\u5b9a \U0001f3a4")},
        HeaderTextCase {"latin1", "Frequenz,Pegel [dB],Phase [\xb0]\nMessung f\xfcr M\xfcller\n",
                        QStringLiteral("Frequenz,Pegel [dB],Phase [\u00b0]\nMessung f\u00fcr M\u00fcller")},
        // One byte that is no UTF-8 makes the whole file Latin-1.
        HeaderTextCase {"latin1AfterUtf8Lookalike", "Phase [\xc2\xb0]\nf\xfcr\n",
                        QStringLiteral("Phase [\u00c2\u00b0]\nf\u00fcr")}),
    [](const ::testing::TestParamInfo<HeaderTextCase> &info) { return std::string(info.param.name); });

TEST_F(TextImporterTest, EverySetterParsesAgainAndSignals)
{
    TextFileCurveImporter importer(write("Frequency,Real,Imag\n" + nineRows()));
    importer.setNHeaderLines(1);
    ASSERT_EQ(importer.status(), TextFileCurveImporter::Ready);
    // A copy taken before any change, so later parses cannot alter the values that each step is
    // compared with.
    const ComplexCurve ready = importer.result();
    QSignalSpy changed(&importer, &TextFileCurveImporter::resultChanged);

    // Each change with the status it gives, then the setting back: the first outcome again.
    const struct
    {
        const char *name;
        std::function<void()> change;
        Status changed;
        std::function<void()> back;
    } steps[] = {
        {"separator", [&] { importer.setColumnSeparator(QRegularExpression(QStringLiteral("\\s+"))); },
         TextFileCurveImporter::ColumnsNotIdentified,
         [&] { importer.setColumnSeparator(QRegularExpression(QStringLiteral("\\,"))); }},
        {"locale", [&] { importer.setNumberParsingLocale(QLocale(QLocale::German, QLocale::Germany)); },
         TextFileCurveImporter::NotANumber, [&] { importer.setNumberParsingLocale(QLocale::c()); }},
        {"header", [&] { importer.setNHeaderLines(0); }, TextFileCurveImporter::NotANumber,
         [&] { importer.setNHeaderLines(1); }},
        {"scheme", [&] { importer.setColumnScheme(TextFileCurveImporter::MagnitudeDbPhase); },
         TextFileCurveImporter::Ready, [&] { importer.setColumnScheme(TextFileCurveImporter::RealImag); }},
        {"footer", [&] { importer.setFooterIgnored(true); }, TextFileCurveImporter::Ready,
         [&] { importer.setFooterIgnored(false); }},
    };
    for (const auto &step : steps) {
        // Clearing the spy for each step makes the counts read 1 after the change and 2 after the
        // way back, so a setter that signalled twice or not at all is found by its name.
        changed.clear();
        step.change();
        EXPECT_EQ(changed.count(), 1) << step.name;
        EXPECT_EQ(importer.status(), step.changed) << step.name;
        step.back();
        EXPECT_EQ(changed.count(), 2) << step.name;
        EXPECT_EQ(importer.status(), TextFileCurveImporter::Ready) << step.name;
        EXPECT_EQ(importer.result().first, ready.first) << step.name;
        EXPECT_EQ(importer.result().second.sampleRate, ready.second.sampleRate) << step.name;
    }
    // An unchanged value parses and signals too.
    changed.clear();
    importer.setFooterIgnored(false);
    EXPECT_EQ(changed.count(), 1);
}

TEST(TextImporterRates, SnapToTheNearestStandardRateWithinFivePercent)
{
    // Rates are in kHz here, and -1 means that none fits. 46.1 is 1.9 from 48 and 2.0 from 44.1,
    // so the nearer one wins. 30.5 is 4.7% below 32 and passes; 30.4 is 5% below and does not.
    // 182.5 gives 192 although 176.4 is closer, so 176.4 is not among the rates. Zero, negative
    // and non-finite input must fall through to -1.
    const struct
    {
        double x_kHz;
        double rate;
    } cases[] = {{48, 48},     {47, 48},    {45.5, 44.1}, {46.1, 48},  {40, -1},  {32, 32},   {30.5, 32},
                 {30.4, -1},   {90, 88.2},  {92.2, 96},   {192, 192},  {201, 192}, {202, -1},  {182.5, 192}, {0, -1},
                 {-48, -1},    {NAN, -1},   {INFINITY, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(TextFileCurveImporter::snapSampleRate(c.x_kHz), c.rate) << c.x_kHz;
}

TEST(TextImporterNumbers, CellsConvertAsTheLocaleReadsThemWithoutGroupSeparatorsAndOnlyFiniteOnes)
{
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    // The no-break space and the 7 after it are separate literals, since the 7 is a hex digit and
    // would extend the escape. "2,930" is the telling cell: 2.93 in German, but a misplaced or
    // grouping comma in the C locale.
    const char *cells[] = {"0",       "-0",      "+5",     " 85.5 ", "85,5",   "1.000,5", "1,000.5", ".5",
                           "5.",      "1e3",     "1E+03",  "-2.5e-3", "1e-400", "1e400",  "nan",     "inf",
                           "-inf",    "0x10",    "",       " ",      "5e",      "- 5",     "\xa0" "7", "12345678,25",
                           "4e-320",  "1.7976931348623157e308", "0.001", "2,930",
                           // Longer than the direct conversion takes: the exponent's sign once overran its buffer.
                           "0.1234567890123456789012345678901234567890123456789012345678901e+2",
                           "-0,123456789012345678901234567890123456789012345678901234567890e-2",
                           "1234567890123456789012345678901234567890123456789012345678901234567.5"};
    for (const char *cell : cells) {
        for (const QLocale &locale : {c, german}) {
            const QString text = QString::fromLatin1(cell);
            // Tables carry no group separators: a mark in the wrong place makes a cell no number.
            QLocale strict = locale;
            // QLocale with this option serves as the reference for every cell. toNumber() gets the
            // locale without it and has to refuse the group separators on its own.
            strict.setNumberOptions(QLocale::RejectGroupSeparator);
            bool expectedOk = false;
            const double expected = strict.toDouble(text, &expectedOk);
            bool ok = false;
            const double value = TextFileCurveImporter::toNumber(text, locale, &ok);
            // The reference may accept "nan" and "inf" as numbers, so the finite check is added to
            // it before comparing.
            EXPECT_EQ(ok, expectedOk && std::isfinite(expected)) << cell << " " << locale.name().toStdString();
            if (ok) {
                EXPECT_EQ(value, expected) << cell;
                // 0.0 and -0.0 compare equal, so the lost sign of "-0" would show up only here.
                EXPECT_EQ(std::signbit(value), std::signbit(expected)) << cell;
            }
        }
    }
}

TEST(StringTableModelTest, ShowsTheCellsUnderTheTitlesOfTheScheme)
{
    StringTableModel model;
    EXPECT_EQ(model.columnCount(), 0);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setMatrix({{"1", "2", "3", "4"}, {"5"}});
    // Setting the matrix that the model already holds resets it again, so two resets are expected,
    // not one.
    model.setMatrix(model.matrix());
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("4"));
    // The second row has one cell, but the grid is four wide. A position past the end of a short
    // row gives an empty string, a valid value, while a role the model does not serve gives an
    // invalid one.
    EXPECT_EQ(model.data(model.index(1, 2)), QVariant(QString()));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());

    const QStringList titles[] = {{"Frequency", "Real [Pa]", "Imag [Pa]", ""},
                                  {"Frequency", "Magnitude [Pa]", "Phase [°]", ""},
                                  {"Frequency", "Magnitude [dB]", "Phase [°]", ""}};
    // Attached before the loop, so that all three scheme changes are counted: one header signal
    // each, which is what makes a view redraw its titles.
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    for (int scheme = 0; scheme < 3; ++scheme) {
        model.setColumnScheme(scheme);
        for (int section = 0; section < 4; ++section)
            EXPECT_EQ(model.headerData(section, Qt::Horizontal).toString(), titles[scheme].at(section))
                << scheme << " " << section;
    }
    EXPECT_EQ(header.count(), 3);
    // Rows are numbered from 1.
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toInt(), 2);
}

} // namespace
