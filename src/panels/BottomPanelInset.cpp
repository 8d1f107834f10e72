/*
 * Defines the shared header inset, 336 until something assigns it.
 */
#include "panels/BottomPanelInset.h"

float bottomPanelHeaderInset = 336.0f;
