#include "platform/preview/GmMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QtDebug>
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
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QMessageBox::warning(QApplication::activeWindow(), title, text);
        return;
    }
    qWarning().noquote() << title << ":" << text;
}
