#pragma once

#include <QString>
#include <functional>

// Where the preview layer (and the label printer) report a problem to the user.
// The main window's dialog layer replaces the hook; until then a warning box is
// shown, or, with no screen to show it on (offscreen tests), a log line, so a
// report never blocks.
using TGmMessageHook = std::function<void(const QString& title, const QString& text)>;

// Returns the hook it replaced.
TGmMessageHook SetGmMessageHook(TGmMessageHook hook);
void GmShowMessage(const QString& title, const QString& text);
