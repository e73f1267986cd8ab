/*
 * Supplies cur3dgMove(), the animated move cursor's bytes, from move.ani.
 */
#include "presentation/cur3dgMove.h"

#include "presentation/EmbeddedFile.h"

QUORVEX_EMBED_CURSOR_FILE(cur3dgMove, "move.ani")
