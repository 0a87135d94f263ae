#pragma once

#include <QString>
#include <functional>

// Where the preview layer (and the label printer) report a problem to the user:
// a warning box of the dialog layer (platform/vcl/Dialogs.h), unless a hook
// takes the reports instead.
using TGmMessageHook = std::function<void(const QString& title, const QString& text)>;

// Returns the hook it replaced.
TGmMessageHook SetGmMessageHook(TGmMessageHook hook);
void GmShowMessage(const QString& title, const QString& text);
