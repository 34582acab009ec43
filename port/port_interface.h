// The one narrow interface to hardware: a table of operations, one const instance per kind
// of port (ppdev, direct I/O, GPIO lines, the virtual programmer, a test's recording fake,
// no port at all). The tools never call an instance; they use port/port_registers.h,
// which checks the address, keeps the run guard informed and calls the instance that
// acquired the port.
//
// What a kind must do for the link (link/port_lines.h names the bits):
// - Register 0, data: written whole; bits 0 to 3 are the programmer's lines (second supply,
//   data drive, data out, first supply). The link reads it back and changes only its own
//   bits, so a read must give exactly the value last written.
// - Register 1, status: read only. Bit 6 is the device's data line, read for every echo and
//   every bit received: it must be read from the line each time, never from a copy.
// - Register 2, control: bit 0 the serial clock, set at rest. The link reads it back, keeps
//   bits 1 to 4 as found and writes bits 5 to 7 as 0, so a read must give the bits 0 to 4
//   last written.
// - Reads of data and control may come from a copy the kind keeps of what it wrote (ppdev's
//   control read is the kernel's soft copy; the GPIO kind answers both from its own), as
//   long as the copy is what the lines were last set to.
// - One write is one change of the lines at one moment: a kind that drives several lines
//   per register sets them together, never one after another.
// - A kind that cannot read its lines before it takes them takes them idle: data 0x00, clock
//   at rest. The link's safe start then finds nothing on.
// Signal safety: where `signal_safe`, read and write are async-signal-safe (system calls, port
// instructions, library calls that allocate nothing), and so is finish(true); a fault's
// handler then powers down through them. Everything else runs in normal context.
#ifndef PORT_PORT_INTERFACE_H
#define PORT_PORT_INTERFACE_H

#include <cstddef>
#include <cstdint>

#include "port/port_properties.h"

struct port_map_line;

// What acquire made of the port.
enum port_acquire_outcome {
  PORT_ACQUIRED = 0,
  PORT_UNAVAILABLE = 1,  // this way cannot reach the port: the next one may be tried
  PORT_REFUSED = 2,      // the port is there but must not be taken (another user has it):
                         // going round this way could disturb that user, so stop here
};

struct port_interface {
  const char *name;  // in messages: "ppdev"
  // The word a port map names this kind by (pic17-ports(5)): "ppdev", "direct-io", "gpio".
  // No two kinds an executable links share one.
  const char *kind;
  // Whether this kind serves LPTn (1 to 3), and where it is when it does. `line` is the port
  // map's line for LPTn when it names this kind, else nullptr (no map, or nothing in it for
  // LPTn): the port layer asks only the kind a line names, and every kind when none does. A
  // kind whose ports only a map can place (GPIO) serves none without a line. Only the
  // instance knows what places its port, and it keeps what acquire will need of it.
  bool (*find)(int lpt_number, const struct port_map_line *line, struct port_location *where);
  // After find said no, with the same arguments: what the user can do about it (load a driver,
  // say), or nullptr when this kind has nothing to add.
  const char *(*absent_hint)(int lpt_number, const struct port_map_line *line);
  // Whether a map line naming this kind has settings it takes: true, or false with `why`
  // ("no chip= given"). Asked for every such line before any port is taken.
  bool (*check_line)(const struct port_map_line *line, char *why, size_t why_size);
  // Takes LPTn, which find has just found. A port_acquire_outcome; the reason is filled in
  // unless the port was acquired.
  int (*acquire)(int lpt_number, char *reason, size_t reason_size);
  // `reg` is 0 data, 1 status, 2 control, as above. 0, or the errno of a failed access with
  // *call naming what failed (an ioctl, say). Neither reports or retries anything itself.
  int (*read)(unsigned reg, uint8_t *value, const char **call);
  int (*write)(unsigned reg, uint8_t value, const char **call);
  // End of the run (normal exit, signal, fatal error), the supply already off: let the port
  // go, save state. `in_handler`: called from a signal handler, where only async-signal-safe
  // calls may be made; a kind whose release frees memory then leaves the release to the
  // process's end, which the handler is on its way to.
  void (*finish)(bool in_handler);
  // read, write and finish(true) may run in a signal handler (see above): the run guard then
  // powers down from there after a fault.
  bool signal_safe;
  // What the waits need on the port this instance acquired; asked once, by the start-up. The
  // virtual programmer needs real time only under strict: otherwise a delay of 0 is its
  // deliberate zero-time mode.
  enum port_waits (*waits)(void);
};

// The answer of every real port.
inline enum port_waits waits_in_real_time(void) { return PORT_WAITS_REAL_TIME; }
// For a kind that takes no settings in a map line.
bool takes_no_settings(const struct port_map_line *line, char *why, size_t why_size);
// For a kind with no advice.
inline const char *no_absent_hint(int, const struct port_map_line *) { return nullptr; }

// The ways this executable may reach a port, asked in order until one finds and acquires it;
// ends with nullptr. Defined once per executable, which is how each build chooses its hardware:
// port/linux_ports.cpp (ppdev, then direct I/O, then GPIO lines), sim/sim_port.cpp (the
// virtual programmer), tests/support/fake_port.cpp (the recording fake).
extern const struct port_interface *const linked_ports[];
// Which build this is, chosen like linked_ports by what the executable links: defined once
// per build, in port/hardware_build.cpp and sim/sim_build.cpp (which the libraries of
// linked_ports carry and metror-calibrate, which reaches no port, links alone) and
// tests/support/fake_port.cpp.
struct build_names {
  const char *record;        // the run's record's "build": "hardware", "virtual"
  const char *version_note;  // after --version's number, or nullptr: "virtual programmer"
  // The port map this build follows unless PIC17_PORTS names another, or nullptr: it follows
  // none (the virtual programmer plays every port its own settings give).
  const char *port_map;
};
extern const struct build_names linked_build;

// Reaches nothing: the port layer's state before a port is acquired and after it is let go.
extern const struct port_interface no_port;

#endif
