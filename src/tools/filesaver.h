#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file so that the file at the path is either the new content or, after any failure, exactly what
// was there before.
namespace FileSaver {

// False on any failure (open, write, flush, rename), with the file's error text in *error when given.
bool save(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace FileSaver
