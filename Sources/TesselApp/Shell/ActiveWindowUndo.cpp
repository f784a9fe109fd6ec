/*
 * Keeps one unowned pointer to the installed answer, which current() asks anew on each call;
 * destroying an answer clears the pointer only if it is the installed one.
 */
#include "TesselApp/Shell/ActiveWindowUndo.h"

namespace {
ActiveWindowUndo *installedAnswer = nullptr;
}

ActiveWindowUndo::~ActiveWindowUndo()
{
    if (installedAnswer == this)
        installedAnswer = nullptr;
}

void ActiveWindowUndo::install(ActiveWindowUndo *answer)
{
    installedAnswer = answer;
}

ActiveWindowUndo *ActiveWindowUndo::installed()
{
    return installedAnswer;
}

TCUndoManager *ActiveWindowUndo::current()
{
    return installedAnswer != nullptr ? installedAnswer->undoManager() : nullptr;
}
