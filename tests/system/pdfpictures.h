#pragma once

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QVector>

#include <cstdlib>

// The pictures a PDF embeds, in file order, as pdfimages (poppler-utils) extracts them into `folder`; empty when the
// tool fails.
inline QVector<QImage> embeddedPictures(const QString &pdf, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return {};
    QProcess process;
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, QDir(folder).filePath(QStringLiteral("img"))});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QVector<QImage> pictures;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("img-*.png")}, QDir::Files, QDir::Name))
        pictures << QImage(QDir(folder).filePath(name)).convertToFormat(QImage::Format_RGB32);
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
