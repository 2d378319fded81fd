#include "modelgui/savefiledialog.h"

#include "tools/filesaver.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// A file name takes at most 255 bytes on the file systems in use, and a save writes its partial copy beside the file
// under a longer name (".NAME.saving-XXXXXXXX-journal"): a proposal leaves room for that.
constexpr int MaxFileNameBytes = 200;

} // namespace

QString SaveFileDialog::rememberedPath(const QString &stored, const QString &fallback)
{
    return QDir::isAbsolutePath(stored) ? stored : fallback;
}

QString SaveFileDialog::folderOf(const QString &lastUsed)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QFileInfo remembered(rememberedPath(lastUsed, documents));
    if (remembered.isDir())
        return remembered.absoluteFilePath();
    if (remembered.absoluteFilePath() == QFileInfo(documents).absoluteFilePath()) {
        // Without it, the dialog would open in the working folder.
        QDir().mkpath(documents);
        return remembered.absoluteFilePath();
    }
    return remembered.absolutePath();
}

QString SaveFileDialog::openStart(const QString &lastUsed)
{
    // The documents folder, remembered as the first start leaves it, is made when a fresh home lacks it.
    if (QDir::isAbsolutePath(lastUsed) && QFileInfo(folderOf(lastUsed)).isDir())
        return lastUsed;
    return folderOf(QString());
}

QString SaveFileDialog::fileNameFor(const QString &name, const QString &extension, const QString &fallbackName)
{
    QString file = name.trimmed();
    file.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    // A leading dot would hide the file from the dialogs and file managers that are to find it again.
    file.remove(QRegularExpression(QStringLiteral("^[.\\s]+")));
    if (file.isEmpty())
        file = fallbackName;
    // A preset's or project's name is no file name: "Club 2.1" has no extension "1" and still needs its own.
    const QString ending = QLatin1Char('.') + extension;
    if (!extension.isEmpty() && !file.endsWith(ending, Qt::CaseInsensitive))
        file += ending;
    if (file.toUtf8().size() <= MaxFileNameBytes)
        return file;
    // No file can be written under a longer name, so saving the proposal would fail. The name is cut short, never
    // its extension nor a character in half.
    const int kept = extension.isEmpty() ? 0 : ending.size();
    const QString tail = file.right(kept);
    const QString base
        = FileSaver::fitName(file.left(file.size() - kept), MaxFileNameBytes - int(tail.toUtf8().size())).trimmed();
    return (base.isEmpty() ? fallbackName : base) + tail;
}

QString SaveFileDialog::proposal(const QString &lastUsed, const QString &name, const QString &extension,
                                 const QString &fallbackName)
{
    return QDir(folderOf(lastUsed)).filePath(fileNameFor(name, extension, fallbackName));
}

QString SaveFileDialog::withExtension(const QString &path, const QString &extension)
{
    // A number or words after the last dot are part of the name ("Bühne 2.1", "Halle 2.0 Süd"), no extension.
    static const QRegularExpression noExtension(QStringLiteral("^([0-9]*|.*\\s.*)$"));
    if (path.isEmpty() || extension.isEmpty() || !noExtension.match(QFileInfo(path).suffix()).hasMatch())
        return path;
    return path + QLatin1Char('.') + extension;
}

QString SaveFileDialog::extensionOf(const QString &nameFilter)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\*\\.([^\\s);]+)")).match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString SaveFileDialog::ask(QWidget *parent, const QString &caption, const QString &proposal, const QString &filters)
{
    const QFileInfo proposed(proposal);
    // A remembered folder that has gone (a drive taken away): the documents folder instead.
    const QString folder = proposed.absoluteDir().exists() ? proposed.absolutePath() : folderOf(QString());
    QFileDialog dialog(parent, caption, folder, filters);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(extensionOf(filters.section(QStringLiteral(";;"), 0, 0)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(extensionOf(filter)); });
    dialog.setDirectory(folder);
    dialog.selectFile(proposed.fileName());
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QString chosen = dialog.selectedFiles().value(0);
        const QString file = withExtension(chosen, extensionOf(dialog.selectedNameFilter()));
        // The dialog asked about replacing the file as typed; with the extension, the name may be another file's.
        if (file == chosen || !QFileInfo::exists(file))
            return file;
        QMessageBox question(
            QMessageBox::Warning, caption,
            QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(file).fileName()),
            QMessageBox::Yes | QMessageBox::No, parent);
        // The file's name may look like markup.
        question.setTextFormat(Qt::PlainText);
        question.setDefaultButton(QMessageBox::No);
        if (question.exec() == QMessageBox::Yes)
            return file;
    }
}
