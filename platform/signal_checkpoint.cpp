#include "platform/signal_checkpoint.h"

namespace {

void (*installed)(void) = nullptr;

}  // namespace

void install_signal_checkpoint(void (*checkpoint)(void)) { installed = checkpoint; }

void signal_checkpoint(void) {
  if (installed != nullptr) installed();
}
