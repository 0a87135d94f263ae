/*
 * Answers the per-user settings question for this system, unconditionally true.
 */
#include "platform/os/OsVersion.h"

namespace os {

bool IsVistaOrLater()
{
    return true;
}

} // namespace os
