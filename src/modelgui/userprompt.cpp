/*
 * Keeps one replaceable prompt for the whole program, falling back to dialogs.
 */
#include "modelgui/userprompt.h"

#include "modelgui/dialoguserprompt.h"

namespace {

UserPrompt *installed = nullptr;

} // namespace

UserPrompt::~UserPrompt() = default;

UserPrompt &UserPrompt::current()
{
    static DialogUserPrompt dialogs;
    return installed ? *installed : dialogs;
}

// Deletes neither prompt, so an installed one must outlive its use.
UserPrompt *UserPrompt::install(UserPrompt *prompt)
{
    UserPrompt *previous = installed;
    installed = prompt;
    return previous;
}
