#include "filesaver.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FileSaver {

namespace {
// What a file name may take on the file systems in use.
constexpr int MaxNameBytes = 255;
} // namespace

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

bool move(const QString &source, const QString &target, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink())
        return fail(QStringLiteral("The file %1 exists already").arg(target));
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Onto another drive. QFile::rename would remove the source before its copy's last buffered part is written
    // and report a copy cut by a full disk as moved.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    constexpr qint64 Chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray part = in.read(Chunk);
        if (part.isEmpty())
            return fail(in.errorString());
        if (out.write(part) != part.size())
            return fail(out.errorString());
    }
    // commit() does not see its own flush fail.
    if (!out.flush() || !out.commit())
        return fail(out.errorString());
    in.close();
    if (!QFile::remove(source)) {
        // Both would be taken for the file.
        QFile::remove(target);
        return fail(QStringLiteral("The file %1 cannot be removed").arg(source));
    }
    return true;
}

QString linkTarget(const QString &path)
{
    // Followed by hand rather than made canonical: the file a link points to need not exist yet.
    QFileInfo file(path);
    for (int depth = 0; depth < 64 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.filePath();
}

QString besideName(const QString &path, const QString &suffix)
{
    const QString name = QFileInfo(path).fileName();
    const QString folder = path.left(path.size() - name.size());
    return folder + fitName(name, MaxNameBytes - int(suffix.toUtf8().size())) + suffix;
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
