/*
 * Gives the abstract mapper its out-of-line virtual destructor.
 */
#include "presetbinaryfilemapperinterface.h"

PresetBinaryFileMapperInterface::~PresetBinaryFileMapperInterface() = default;
