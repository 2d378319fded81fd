/*
 * Appends the relative path, read as UTF-8, to the compiled-in folder.
 */
#include "testdata.h"

QString testDataPath(const char *relative)
{
    return QStringLiteral(QUORLIN_TEST_DATA_DIR) + QString::fromUtf8(relative);
}
