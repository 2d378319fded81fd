/*
 * Gives the abstract manager its destructor; naming and creating are left to subclasses.
 */
#include "modelgui/abstractpresetmanager.h"

AbstractPresetManager::~AbstractPresetManager() = default;
