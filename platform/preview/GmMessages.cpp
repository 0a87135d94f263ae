#include "platform/preview/GmMessages.h"

#include "platform/vcl/Dialogs.h"

#include <utility>

namespace {
TGmMessageHook& Hook()
{
    static TGmMessageHook hook;
    return hook;
}
} // namespace

TGmMessageHook SetGmMessageHook(TGmMessageHook hook)
{
    return std::exchange(Hook(), std::move(hook));
}

void GmShowMessage(const QString& title, const QString& text)
{
    if (Hook()) {
        Hook()(title, text);
        return;
    }
    // The program's one dialog layer: a real box for a user, a scripted answer
    // (or a reported failure, never a block) in a test.
    MessageBox(text, title, TMsgDlgType::mtWarning, mbOK);
}
