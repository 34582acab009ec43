// Throwing away keys typed ahead, so that none answers a later question or stops a later loop.
#ifndef METROR_KEYBOARD_DRAIN_H
#define METROR_KEYBOARD_DRAIN_H

void drain_keyboard(void);

#endif
