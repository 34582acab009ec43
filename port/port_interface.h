// The one narrow interface to hardware: a table of operations, one const instance per way
// of reaching a port (ppdev, direct I/O, the virtual programmer, a test's recording fake,
// no port at all). The tools never call an instance; they use port/port_registers.h,
// which checks the address, keeps the run guard informed and calls the instance that
// acquired the port.
#ifndef PORT_PORT_INTERFACE_H
#define PORT_PORT_INTERFACE_H

#include <cstddef>
#include <cstdint>

#include "port/port_properties.h"

// What acquire made of the port.
enum port_acquire_outcome {
  PORT_ACQUIRED = 0,
  PORT_UNAVAILABLE = 1,  // this way cannot reach the port: the next one may be tried
  PORT_REFUSED = 2,      // the port is there but must not be taken (another user has it):
                         // going round this way could disturb that user, so stop here
};

struct port_interface {
  const char *name;
  // Whether this kind of port sees LPTn (1 to 3), and where it is when it does. Only the
  // instance knows what places its port (ppdev and direct I/O an I/O base from /proc, the
  // virtual programmer one from its settings), and it keeps what acquire will need of it.
  bool (*find)(int lpt_number, struct port_location *where);
  // What the user can do when this kind sees no port at all (load a driver, say), or nullptr.
  // May itself be nullptr: the instance has no such advice.
  const char *(*absent_hint)(void);
  // Takes LPTn, which find has just found. A port_acquire_outcome; the reason is filled in
  // unless the port was acquired.
  int (*acquire)(int lpt_number, char *reason, size_t reason_size);
  // `reg` is 0 data, 1 status, 2 control. 0, or the errno of a failed access with *call
  // naming what failed (an ioctl, say). Neither reports or retries anything itself.
  int (*read)(unsigned reg, uint8_t *value, const char **call);
  int (*write)(unsigned reg, uint8_t value, const char **call);
  // End of the run (normal exit, signal, fatal error): let the port go, save state.
  void (*finish)(void);
  // read, write and finish are system calls or port instructions alone, which a signal
  // handler may make: the run guard then powers down from there after a fault.
  bool signal_safe;
  // What the waits need on the port this instance acquired; asked once, by the start-up. The
  // virtual programmer needs real time only under strict: otherwise a delay of 0 is its
  // deliberate zero-time mode.
  enum port_waits (*waits)(void);
};

// The answer of every real port.
inline enum port_waits waits_in_real_time(void) { return PORT_WAITS_REAL_TIME; }

// The ways this executable may reach a port, asked in order until one finds and acquires it;
// ends with nullptr. Defined once per executable, which is how each build chooses its hardware:
// port/linux_ports.cpp (ppdev, then direct I/O), sim/sim_port.cpp (the virtual
// programmer), tests/support/fake_port.cpp (the recording fake).
extern const struct port_interface *const linked_ports[];
// Which build this is, chosen like linked_ports by what the executable links: defined once
// per build, in port/hardware_build.cpp and sim/sim_build.cpp (which the libraries of
// linked_ports carry and metror-calibrate, which reaches no port, links alone) and
// tests/support/fake_port.cpp.
struct build_names {
  const char *record;        // the run's record's "build": "hardware", "virtual"
  const char *version_note;  // after --version's number, or nullptr: "virtual programmer"
};
extern const struct build_names linked_build;

// Reaches nothing: the port layer's state before a port is acquired and after it is let go.
extern const struct port_interface no_port;

#endif
