#include "platform/privileges.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int fail(char *reason, size_t size, const char *step) {
  snprintf(reason, size, "%s: %s", step, strerror(errno));
  return -1;
}

}  // namespace

struct identity_calls identity = {
    .getresuid = getresuid,
    .getresgid = getresgid,
    .setresgid = setresgid,
    .setresuid = setresuid,
};

int drop_privileges(char *reason, size_t reason_size) {
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (identity.getresuid(&ruid, &euid, &suid) != 0) return fail(reason, reason_size, "getresuid");
  if (identity.getresgid(&rgid, &egid, &sgid) != 0) return fail(reason, reason_size, "getresgid");
  bool uid_raised = euid != ruid || suid != ruid;
  bool gid_raised = egid != rgid || sgid != rgid;
  if (!uid_raised && !gid_raised) return 0;

  // The supplementary groups are left alone: a set-ID exec does not change them, so they are
  // the caller's already, including any the caller gave up, which the group database would
  // hand back.
  if (identity.setresgid(rgid, rgid, rgid) != 0) return fail(reason, reason_size, "setresgid");
  if (identity.setresuid(ruid, ruid, ruid) != 0) return fail(reason, reason_size, "setresuid");

  uid_t r2, e2, s2;
  gid_t rg2, eg2, sg2;
  if (identity.getresuid(&r2, &e2, &s2) != 0 || identity.getresgid(&rg2, &eg2, &sg2) != 0 ||
      r2 != ruid || e2 != ruid || s2 != ruid || rg2 != rgid || eg2 != rgid || sg2 != rgid) {
    snprintf(reason, reason_size, "the process still has its raised user or group");
    return -1;
  }
  // Root must be out of reach for good, not only set aside.
  if (ruid != 0 && identity.setresuid(static_cast<uid_t>(-1), 0, static_cast<uid_t>(-1)) == 0) {
    snprintf(reason, reason_size, "root could be regained after the drop");
    return -1;
  }
  return 0;
}

bool started_set_id(void) { return getauxval(AT_SECURE) != 0 || !runs_as_caller(); }

bool runs_as_caller(void) {
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (identity.getresuid(&ruid, &euid, &suid) != 0 || identity.getresgid(&rgid, &egid, &sgid) != 0) return false;
  return euid == ruid && suid == ruid && egid == rgid && sgid == rgid;
}
