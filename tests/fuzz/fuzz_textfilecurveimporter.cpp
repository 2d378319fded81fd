// Reads arbitrary bytes as a measurement text table under settings taken from the first byte, then changes every
// setting once: the importer either refuses or gives a finite spectrum on a standard grid, and reads every cell as
// the number locale does.
#include "zubdeveloper/project/stringtablemodel.h"
#include "zubdeveloper/project/textfilecurveimporter.h"

#include "fuzzsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>

namespace {

QString inputPath()
{
    static QTemporaryDir dir;
    return dir.filePath("input");
}

const QLocale German(QLocale::German, QLocale::Germany);
const char *const Separators[] = {"\\,", "\\;", "\\s+", "[,;]"};

void checkOutcome(const TextFileCurveImporter &importer, const QLocale &locale)
{
    const QelAlgo::ComplexCurve curve = importer.result();
    if (importer.status() != TextFileCurveImporter::Ready) {
        FuzzSupport::check(curve.first.isEmpty());
        FuzzSupport::check(importer.meta().sampleRate == -1.0);
    } else {
        const int n = curve.first.size();
        FuzzSupport::check(std::uint64_t(n) == curve.second.nSamples() && n >= 9 && ((n - 1) & (n - 2)) == 0);
        const double rate = curve.second.sampleRate;
        FuzzSupport::check(rate == 32000 || rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000
                           || rate == 192000);
        for (const std::complex<float> &v : curve.first)
            FuzzSupport::check(std::isfinite(v.real()) && std::isfinite(v.imag()));
    }
    // The table shows the rows it holds, as the view asks for them; the direct conversion of plain numbers agrees
    // with the locale, which takes no group separators.
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    const StringTableModel *table = importer.tableModel();
    const QList<QStringList> matrix = table->matrix();
    FuzzSupport::check(table->rowCount() == matrix.size());
    FuzzSupport::check(table->columnCount() == (matrix.isEmpty() ? 0 : matrix.first().size()));
    for (int r = 0; r < std::min(matrix.size(), 64); ++r) {
        for (int c = 0; c < table->columnCount(); ++c)
            FuzzSupport::check(table->data(table->index(r, c)).toString() == matrix.at(r).value(c));
        for (const QString &cell : matrix.at(r)) {
            bool ok = false;
            const double value = TextFileCurveImporter::toNumber(cell, locale, &ok);
            bool expectedOk = false;
            const double expected = strict.toDouble(cell, &expectedOk);
            FuzzSupport::check(ok == (expectedOk && std::isfinite(expected)));
            FuzzSupport::check(!ok || (value == expected && std::signbit(value) == std::signbit(expected)));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t settings = data[0];
    const QString path = inputPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }
    TextFileCurveImporter importer(path);
    QLocale locale = QLocale::c();
    checkOutcome(importer, locale);
    importer.setColumnSeparator(QRegularExpression(QLatin1String(Separators[settings & 3])));
    checkOutcome(importer, locale);
    if (settings & 4) {
        locale = German;
        importer.setNumberParsingLocale(locale);
        checkOutcome(importer, locale);
    }
    importer.setColumnScheme((settings >> 3) % 3);
    checkOutcome(importer, locale);
    importer.setFooterIgnored(settings & 32);
    checkOutcome(importer, locale);
    importer.setNHeaderLines(settings >> 6);
    checkOutcome(importer, locale);
    return 0;
}
