#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QVector>

#include <cstdlib>

// The pictures a PDF embeds, each once, in the order of their first use, as pdfimages (poppler-utils) extracts them
// into `folder`; empty when the tool fails. A picture that several pages draw is one object of the file.
inline QVector<QImage> embeddedPictures(const QString &pdf, const QString &folder)
{
    const auto run = [](const QStringList &arguments, QString *output) {
        QProcess process;
        process.start(QStringLiteral("pdfimages"), arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return false;
        *output = QString::fromUtf8(process.readAllStandardOutput());
        return true;
    };
    QString list, ignored;
    if (!QDir().mkpath(folder) || !run({QStringLiteral("-list"), pdf}, &list)
        || !run({QStringLiteral("-png"), pdf, QDir(folder).filePath(QStringLiteral("img"))}, &ignored))
        return {};
    // Columns: page, num, type, width, height, color, comp, bpc, enc, interp, object, ...
    QStringList objects;
    QVector<QImage> pictures;
    for (const QString &line : list.split(QLatin1Char('\n')).mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() < 11 || columns.at(2) != QLatin1String("image") || objects.contains(columns.at(10)))
            continue;
        objects << columns.at(10);
        const QString file = QDir(folder).filePath(QStringLiteral("img-%1.png").arg(columns.at(1).toInt(), 3, 10,
                                                                                      QLatin1Char('0')));
        pictures << QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    return pictures;
}

// The mean difference of two pictures' colour channels (0 to 255); 255 when their sizes differ.
inline double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}
