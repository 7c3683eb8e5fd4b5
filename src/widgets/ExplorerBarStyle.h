#pragma once

#include "widgets/ExplorerBar.h"

// The look the program's explorer bars share.

// Background gradient from 0xA28964 (top) to 0x514532 (bottom), vertical,
// in the set colours rather than the palette's.
void InitEBARStyle(ExplorerBar& bar);

// One of two colour sets, chosen by the bar's special flag, for the bar and
// then for each of its items in order. Items added later keep the bar's item
// colours as they start with them.
void ApplyEBARStyle(ExplorerBar::Bar& bar);
