#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file so that the file at the path is either the new content or, after any failure, exactly what
// was there before.
namespace FileSaver {

// False on any failure (open, write, flush, rename), with the file's error text in *error when given.
bool save(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Moves the file at source to target, which must not exist, also onto another drive. There the file is copied, and
// the source goes only once the copy is complete on the disk; a failed copy leaves nothing at target. False, with the
// reason in *error when given, when the file stays at source.
bool move(const QString &source, const QString &target, QString *error = nullptr);

// The file that path names after following its links (path itself when it is no link, or a loop of links): the
// file a save to path replaces. A file put in the place of the link would leave the file it points to as it was.
QString linkTarget(const QString &path);

// The path of a file beside the one at path, named as it is with suffix added. The name is cut short first, so that
// a file beside one whose name takes (nearly) all 255 bytes of a file name can be made too.
QString besideName(const QString &path, const QString &suffix);

// The name cut short to at most maxBytes bytes of UTF-8, the measure of a file name's length, never a character in
// half.
QString fitName(const QString &name, int maxBytes);

} // namespace FileSaver
