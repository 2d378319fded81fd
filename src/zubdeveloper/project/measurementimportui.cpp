/*
 * Lets the user pick a measurement file and adds its content to the measurement list, choosing the
 * route by the file's ending. The three binary instrument formats share importThroughReader(),
 * which takes a route's texts and a function that reads the curve. Spk files are handed to the
 * model by path, and a file with another ending is treated as a text table, with a dialog in
 * between. Each route returns the new row or a negative number and turns standard exceptions into
 * an error box. The path is remembered after a success.
 */
#include "zubdeveloper/project/measurementimportui.h"

#include "algo/cliocrpreader.h"
#include "algo/cliomlsreader.h"
#include "algo/mlssafrqreader.h"
#include "modelgui/qelgui.h"
#include "modelgui/userprompt.h"
#include "zubdeveloper/project/measurementlistmodel.h"
#include "zubdeveloper/project/textfilecurveimportdialog.h"
#include "zubdeveloper/project/textfilecurveimporter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <exception>
#include <functional>

namespace {

// Translates in the context "MeasurementImportUI", which the marked route messages name as well;
// with another context here their translations would not be found.
QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementImportUI", text);
}

void showImportError(QWidget *parent, const QString &text)
{
    // The file's name may look like markup.
    UserPrompt::current().tell(parent, QMessageBox::Critical, tr("Import Error"), QelGui::plainForAutoText(text));
}

// The file name without the route's ending, compared without regard to case.
QString nameWithout(const QString &path, const char *ending)
{
    // The pattern is anchored at the end, so one ending goes at most: for "frq", "Left.FRQ"
    // becomes "Left" and "a.frq.frq" becomes "a.frq".
    return QFileInfo(path).fileName().remove(QRegularExpression(QStringLiteral("\\.%1$").arg(QLatin1String(ending)),
                                                                QRegularExpression::CaseInsensitiveOption));
}

// What differs between the binary formats apart from the reading itself.
struct ReaderRoute
{
    // In lower case and without the dot, which the users of this field add themselves.
    const char *ending;
    const char *logName; // in "Importing %1 file,"
    const char *failurePrefix;
    // Untranslated source text with %1 for the path; it is translated when the error is shown.
    const char *message;
};

// Reads the first channel of a binary measurement file and adds it to the model. Any standard exception, the
// reader's own and an allocation failure alike, fails the import with the route's box.
int importThroughReader(const ReaderRoute &route, const QString &path, MeasurementListModel *model, QWidget *parent,
                        const std::function<QelAlgo::ComplexCurve(const QString &path)> &read)
{
    int row = -1;
    try {
        // The file is read inside the try block, so a reader that throws leaves the row at -1, the
        // same value that the model returns when it refuses the curve. The one check below thus
        // covers both failures.
        row = model->addMeasurement(nameWithout(path, route.ending), read(path));
    } catch (const std::exception &e) {
        qWarning() << route.failurePrefix << e.what();
    }
    if (row < 0)
        showImportError(parent, tr(route.message).arg(path));
    return row;
}

// Reads through a reader that offers readNextChannel() and meta(). The values are moved out in the
// return statement, so nothing may use them after it.
template<typename Reader> QelAlgo::ComplexCurve readFirstChannel(const QString &path, const char *logName)
{
    Reader reader(path);
    QelAlgo::ComplexFloatVector values = reader.readNextChannel();
    const QelAlgo::SamplingMetaData meta = reader.meta();
    qDebug() << "Importing" << logName << "file," << meta.nSamples() << "samples,"
             << "sample rate:" << meta.sampleRate;
    return {std::move(values), meta};
}

int importSpk(const QString &path, MeasurementListModel *model, QWidget *parent)
{
    int row = -1;
    try {
        // The model turns its own SpkReadError into a negative row; the catch below is for other
        // standard exceptions. For a file with several channels the row is that of the last one.
        row = model->importMeasurementFromSpkFile(path);
    } catch (const std::exception &e) {
        qWarning() << "Importing spk file failed:" << e.what();
    }
    if (row < 0)
        showImportError(parent, tr("The measurements in %1 could not be correctly imported.").arg(path));
    return row;
}

// Opens the file, lets the user set up the import in the dialog, and stores the importer's result
// under the full file name, ending included. Cancelling returns -1 without an error box.
int importText(const QString &path, MeasurementListModel *model, QWidget *parent)
{
    const QString failed = tr("The file %1 could not be read.").arg(path);
    try {
        TextFileCurveImporter importer(path);
        if (!importer.isOpen()) {
            qWarning().noquote() << "Importing text file failed:" << importer.errorMsg();
            showImportError(parent, failed);
            return -1;
        }
        const QString name = QFileInfo(path).fileName();
        int result = QDialog::Rejected;
        {
            // The dialog works on the importer through a pointer, so it lives in an inner block
            // and is gone before the result is taken and before the importer is destroyed.
            TextFileCurveImportDialog dialog(&importer, parent);
            result = UserPrompt::current().run(&dialog);
        }
        if (result != QDialog::Accepted)
            return -1;
        const QelAlgo::ComplexCurve curve = importer.result();
        if (curve.first.isEmpty()) {
            qCritical() << "Import of" << path
                        << "failed. This should've been caught by TextFileCurveImportDialog before!";
            return -1;
        }
        const int row = model->addMeasurement(name, curve);
        if (row < 0)
            showImportError(parent, failed);
        return row;
    } catch (const std::exception &e) {
        qWarning() << "Importing text file failed:" << e.what();
    }
    // Reached just after an exception, since each path through the try block returns.
    showImportError(parent, failed);
    return -1;
}

} // namespace

int MeasurementImportUI::importMeasurementFromUserFile(const QString &caption, MeasurementListModel *model,
                                                       QWidget *parent)
{
    QSettings settings;
    const QString start = settings
                              .value(QLatin1String(PathSettingsKey),
                                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .toString();
    const QString path = UserPrompt::current().openFileName(
        parent, caption, start,
        tr("SPK files (*.spk);;MLSSA frequency domain files (*.frq);;CLIO mls files (*.mls);;CLIO Pocket crp files "
           "(*.crp);;Text files (*.txt *.csv);;All files (*)"));
    // The model is checked after the file dialog, so a null model still lets the user choose a
    // file and then imports nothing.
    if (path.isEmpty() || !model)
        return -1;

    // The routes are static, so the lambdas below can name them without capturing them.
    static const ReaderRoute Mlssa {"frq", "MLSSA", "Importing MLSSA file failed:",
                                    QT_TRANSLATE_NOOP("MeasurementImportUI", "The MLSSA file %1 could not be read.")};
    static const ReaderRoute Clio {"mls", "CLIO mls", "Importing CLIO file failed:",
                                   QT_TRANSLATE_NOOP("MeasurementImportUI", "The CLIO file %1 could not be read.")};
    static const ReaderRoute ClioPocket {
        "crp", "CLIO crp", "Importing CLIO Pocket file failed:",
        QT_TRANSLATE_NOOP("MeasurementImportUI", "The CLIO Pocket file %1 could not be read.")};
    // The dot is part of the comparison: "room.SPK" matches "spk", but a file called "roomspk"
    // does not and goes to the text import.
    const auto endsWith = [&path](const char *ending) {
        return path.endsWith(QLatin1Char('.') + QLatin1String(ending), Qt::CaseInsensitive);
    };
    int row = -1;
    if (endsWith("spk")) {
        row = importSpk(path, model, parent);
    } else if (endsWith(Mlssa.ending)) {
        row = importThroughReader(Mlssa, path, model, parent, [](const QString &p) {
            return readFirstChannel<QelAlgo::MlssaFrqReader>(p, Mlssa.logName);
        });
    } else if (endsWith(Clio.ending)) {
        row = importThroughReader(Clio, path, model, parent, [](const QString &p) {
            return readFirstChannel<QelAlgo::ClioMlsReader>(p, Clio.logName);
        });
    } else if (endsWith(ClioPocket.ending)) {
        // This format has its own function because its sampling data come from the reader's header
        // and not from the reader directly.
        row = importThroughReader(ClioPocket, path, model, parent, [](const QString &p) {
            QelAlgo::ClioCrpReader reader(p);
            const QelAlgo::SamplingMetaData meta = reader.header().meta();
            QelAlgo::ComplexFloatVector values = reader.readNextChannel();
            qDebug() << "Importing" << ClioPocket.logName << "file," << meta.nSamples() << "samples,"
                     << "sample rate:" << meta.sampleRate << values.size();
            return QelAlgo::ComplexCurve(std::move(values), meta);
        });
    } else {
        row = importText(path, model, parent);
    }
    // A cancelled or failed import leaves the remembered path as it was.
    if (row >= 0)
        settings.setValue(QLatin1String(PathSettingsKey), path);
    return row;
}
