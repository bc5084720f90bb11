// Included first by every header of this layer: the control model has a member named slots(),
// which Qt's keyword macros would rewrite, so this layer uses Q_SIGNALS / Q_SLOTS / Q_EMIT only.
#pragma once

#ifndef QT_NO_KEYWORDS
#define QT_NO_KEYWORDS
#endif
