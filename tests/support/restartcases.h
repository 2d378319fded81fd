#pragma once

// How a project was left at quit, for the restart that follows: with a file or without, that file gone by the next
// start, and with unsaved work or without. The last case has nothing to ask about: New replaces it.
struct RestartCase
{
    const char *name;
    bool named;
    bool dirty;
};

inline constexpr RestartCase RestartCases[]
    = {{"UnnamedProject", false, true}, {"FileGoneMeanwhile", true, true}, {"CleanFileGone", true, false}};
