// Set while PageUp or PageDown pages through instruments in a quote table,
// the option table or a trend pane: an instrument change then posts no
// re-subscription; the key release clears it and posts one.
#pragma once

#include <cstdint>

extern uint8_t pagingFlag;
