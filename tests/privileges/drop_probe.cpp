// Gives up its privileges as a set-ID tool does once it has the port, then says who it is:
// the identity a set-ID copy of this program runs with.
#include <unistd.h>

#include <cstdio>

#include "platform/privileges.h"

int main() {
  uid_t r, e, s;
  gid_t rg, eg, sg;
  getresuid(&r, &e, &s);
  printf("before: euid %u\n", static_cast<unsigned>(e));
  char reason[200];
  if (drop_privileges(reason, sizeof reason) != 0) {
    printf("refused: %s\n", reason);
    return 1;
  }
  getresuid(&r, &e, &s);
  getresgid(&rg, &eg, &sg);
  printf("uid %u %u %u gid %u %u %u groups", r, e, s, rg, eg, sg);
  gid_t groups[256];
  int n = getgroups(256, groups);
  for (int i = 0; i < n; i++) printf(" %u", static_cast<unsigned>(groups[i]));
  printf("\n");
  return 0;
}
