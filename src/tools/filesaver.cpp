#include "filesaver.h"

#include <QFileInfo>
#include <QSaveFile>

namespace FileSaver {

bool save(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // commit() flushes the write buffer on closing, but does not see that flush fail (a full disk, a size limit)
    // and would replace the old file with a cut one: the buffer is flushed and checked first. Without commit(),
    // the temporary file is dropped and the old file stays.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
        && file.commit();
    if (!saved && error)
        *error = file.errorString();
    return saved;
}

QString linkTarget(const QString &path)
{
    // Followed by hand rather than made canonical: the file a link points to need not exist yet.
    QFileInfo file(path);
    for (int depth = 0; depth < 64 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.filePath();
}

QString fitName(const QString &name, int maxBytes)
{
    QString fitted = name;
    while (!fitted.isEmpty() && fitted.toUtf8().size() > maxBytes) {
        const int last = fitted.size() - 1;
        // A character beyond the basic plane takes two units.
        fitted.chop(last > 0 && fitted.at(last).isLowSurrogate() && fitted.at(last - 1).isHighSurrogate() ? 2 : 1);
    }
    return fitted;
}

} // namespace FileSaver
