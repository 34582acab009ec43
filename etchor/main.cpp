#include "link/start_up.h"
#include "platform/run_guard.h"

int main(int argc, char *argv[]) {
  platform_begin();
  int status = start_up(argc, argv, &etchor_command_line);
  if (status != 0) return status;
  return 0;
}
