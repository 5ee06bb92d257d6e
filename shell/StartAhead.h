// SPDX-License-Identifier: GPL-3.0-or-later
// Work the program starts before it builds its window, so that it runs
// beside the window's construction instead of after it.
#pragma once

void StartAhead();
