#pragma once

#include <QString>

// Path of a fixture below tests/data; `relative` starts with a slash ("/algo/iir_reference.csv").
// The folder is compiled into one file only: a path on the compile line of every test would make their objects
// differ between clones in different folders, and the compiler cache could not share them.
QString testDataPath(const char *relative);
