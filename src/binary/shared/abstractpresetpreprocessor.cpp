/*
 * Defined out of line; preprocessors can be deleted through the base.
 */
#include "abstractpresetpreprocessor.h"

AbstractPresetPreprocessor::~AbstractPresetPreprocessor() = default;
