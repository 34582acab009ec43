// Placeholder until the real keyboard lands.
#include "platform/keyboard.h"
int kbhit(void) { return 0; }
int getch(void) { return NO_KEY; }
void keyboard_begin(void) {}
void keyboard_restore(void) {}
void keyboard_reapply(void) {}
void keyboard_inject(int) {}
