#pragma once

namespace os {

// True when the system keeps settings per user (Windows Vista and later on the
// original platform). Linux always does, so this is always true here.
bool IsVistaOrLater();

} // namespace os
