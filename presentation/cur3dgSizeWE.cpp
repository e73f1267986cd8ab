/*
 * Supplies cur3dgSizeWE(), the west-east size cursor's bytes, from sizewe.ani.
 */
#include "presentation/cur3dgSizeWE.h"

#include "presentation/EmbeddedFile.h"

QUORVEX_EMBED_CURSOR_FILE(cur3dgSizeWE, "sizewe.ani")
