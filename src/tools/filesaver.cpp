#include "filesaver.h"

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

} // namespace FileSaver
