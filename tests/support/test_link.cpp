#include "tests/support/test_link.h"

struct programmer_link test_link = {1000, WAITS_COUNTED};
