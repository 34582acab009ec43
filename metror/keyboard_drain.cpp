/*
 * Discards waiting keys, asking kbhit before each getch so that it need not wait.
 */
#include "metror/keyboard_drain.h"

#include "platform/keyboard.h"

void drain_keyboard(void) {
  while (kbhit()) getch();
}
