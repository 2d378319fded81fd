#pragma once

#include <QString>

namespace Ryn {

// The 24-byte name fields of a Ryn image: Latin-1 text, NUL-padded.
namespace NameField {

constexpr int Size = 24;

// The text before the first NUL; TreeImportFailure "Name misses 0 termination" when the field holds none.
QString read(const char *field);
// At most 23 bytes of the text and at least one NUL, so that every name written can be read back.
void write(char *field, const QString &name);

} // namespace NameField

} // namespace Ryn
