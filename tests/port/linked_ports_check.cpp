// Built once per build (hardware, virtual programmer, recording fake) against its own
// linked_ports: every instance fills every operation and names itself, and no two share the
// word a port map chooses them by. A missing operation would otherwise show only on the one
// path that calls it, a signal's, say.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "port/port_interface.h"
#include "port/port_map.h"

namespace {

bool map_word(const char *word) {
  if (word == nullptr || *word < 'a' || *word > 'z') return false;
  for (const char *c = word; *c != '\0'; c++)
    if (!((*c >= 'a' && *c <= 'z') || *c == '-')) return false;
  return true;
}

TEST(linked_ports, every_instance_sets_every_field) {
  std::vector<const port_interface *> instances;
  for (const port_interface *const *way = linked_ports; *way != nullptr; way++) instances.push_back(*way);
  ASSERT_FALSE(instances.empty());
  instances.push_back(&no_port);
  std::set<std::string> words;
  for (const port_interface *p : instances) {
    SCOPED_TRACE(p->name != nullptr ? p->name : "(unnamed)");
    EXPECT_TRUE(p->name != nullptr && *p->name != '\0');
    ASSERT_TRUE(map_word(p->kind)) << (p->kind != nullptr ? p->kind : "(none)");
    EXPECT_TRUE(words.insert(p->kind).second) << p->kind << " is another instance's word too";
    EXPECT_NE(p->find, nullptr);
    EXPECT_NE(p->absent_hint, nullptr);
    EXPECT_NE(p->check_line, nullptr);
    EXPECT_NE(p->acquire, nullptr);
    EXPECT_NE(p->read, nullptr);
    EXPECT_NE(p->write, nullptr);
    EXPECT_NE(p->finish, nullptr);
    EXPECT_NE(p->waits, nullptr);
    if (p->check_line == nullptr) continue;
    // A line it does not take is refused with a reason, never in silence.
    struct port_map_line bare {.file = "map", .number = 1, .lpt_number = 1, .kind = {}, .settings = "no-such-setting=1"};
    snprintf(bare.kind, sizeof bare.kind, "%s", p->kind);
    char why[256] = "";
    EXPECT_FALSE(p->check_line(&bare, why, sizeof why));
    EXPECT_NE(std::string(why), "");
  }
}

TEST(linked_ports, the_build_says_what_it_is_and_which_map_it_follows) {
  EXPECT_EQ(std::string(linked_build.record), EXPECTED_BUILD);
  EXPECT_EQ(linked_build.port_map != nullptr, FOLLOWS_PORT_MAP);
}

}  // namespace
