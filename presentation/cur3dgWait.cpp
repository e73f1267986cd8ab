/*
 * Supplies cur3dgWait(), the animated wait cursor's bytes, from wait.ani.
 */
#include "presentation/cur3dgWait.h"

#include "presentation/EmbeddedFile.h"

QUORVEX_EMBED_CURSOR_FILE(cur3dgWait, "wait.ani")
