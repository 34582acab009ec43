// Alone in its object, as the clock floor is, so that bench's helper can link a usec_delay
// of its own that times each wait.
#include "link/kept_wait.h"

void usec_delay(const struct programmer_link *link, int16_t microseconds) { keep_wait(link, microseconds); }
