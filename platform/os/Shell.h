#pragma once

// Starting programs, opening documents and web pages, and the one question the
// support library asks the user. Each service can be replaced by a handler, so
// tests answer and record instead of a real desktop.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace os {

using WindowHandle = QWidget*;

// Starts a program with an argument list (never through a shell) in the given
// working folder, without waiting for it: it runs in a session of its own and
// outlives this process; ended before, it is collected. A name without '/' is
// looked up on the PATH. True when the program was started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder);

// Opens a web address or a document with the desktop's default handler. A text
// beginning with '/' is a local file; anything else is an address.
bool OpenDocument(const std::string& urlOrPath);

// Asks OK/Cancel with an exclamation icon; true for OK. Line ends may be "\r\n".
bool AskOkCancel(WindowHandle owner, const std::string& title, const std::string& text);

using OpenDocumentHandler = std::function<bool(const std::string& urlOrPath)>;
using OkCancelHandler =
    std::function<bool(WindowHandle owner, const std::string& title, const std::string& text)>;

// Replace the service; an empty function restores the real one (QDesktopServices,
// QMessageBox). The application routes the prompt through its dialog layer this way.
void SetOpenDocumentHandler(OpenDocumentHandler handler);
void SetOkCancelHandler(OkCancelHandler handler);

} // namespace os
