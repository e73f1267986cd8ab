/*
 * Supplies cur3dgSizeNS(), the north-south size cursor's bytes, from sizens.ani.
 */
#include "presentation/cur3dgSizeNS.h"

#include "presentation/EmbeddedFile.h"

QUORVEX_EMBED_CURSOR_FILE(cur3dgSizeNS, "sizens.ani")
