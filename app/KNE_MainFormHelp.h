#pragma once

// The Help menu's hand-overs: the help file, the forum and the update check.

#include <QString>

// The installed viewer for the compiled help file (xchm or kchmviewer, looked up on the
// PATH), or "" when there is none.
QString FindHelpViewer();

// The web address of the program's discussion forum (a build setting).
const char* ForumWebPage();

// Routes the operating-system layer's OK/Cancel question (the update check's
// explanation) through the class library's dialog layer, like every other
// prompt of the program.
void RouteShellPromptsThroughDialogLayer();
