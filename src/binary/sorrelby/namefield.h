#pragma once

#include <QString>

namespace Sorrelby {

// The 24-byte name fields of a Sorrelby image: Latin-1 text padded with zero bytes. A name of 24 or more characters
// fills the field without a terminating zero, and such a field is refused on reading.
class NameField
{
public:
    static constexpr int Size = 24;

    // At most Size - 1 characters, so that a zero always ends the name; the rest of the field is cleared. Characters
    // outside Latin-1 become "?".
    static void write(char *field, const QString &name);
    // Up to the first zero byte; TreeImportFailure "Name misses 0 termination" when the field has none.
    static QString read(const char *field);
};

} // namespace Sorrelby
