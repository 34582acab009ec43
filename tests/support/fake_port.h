// A recording fake behind port/port_interface.h for unit tests of the link: every register
// access is kept in order with the delay-loop count at that moment, status answers are
// scripted (or come from a model the test forwards to), the data register reads back the
// value last written and the control register the value last written or set.
// Reading a trace such as "C>0D D>09 D=0B +1us S>00 C=0C": X=vv writes vv to register X and
// X>vv reads vv from it (D data, S status, C control); +Nus is a wait, the delay-loop calls
// worth N microseconds between two accesses (+Nn: N calls that make no whole microsecond).
#ifndef TESTS_SUPPORT_FAKE_PORT_H
#define TESTS_SUPPORT_FAKE_PORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "port/port_properties.h"

// Calls of the counting null_call (tests/support/counting_null_call.cpp).
extern unsigned long null_call_count;

struct port_interface;

namespace fake {

// The port of every add_fake_test program (it is their linked_ports).
extern const struct port_interface recording_port;

enum { DATA = 0, STATUS = 1, CONTROL = 2 };

struct access {
  unsigned reg;         // 0 data, 1 status, 2 control
  bool write;
  uint8_t value;        // the byte written, or the byte the read returned
  unsigned long calls;  // null_call_count when the access was made
};

// Empty record, null_call_count 0, data and control registers holding these values, status
// reading 0x00, port table 0x378, 0, 0, acquire accepted, waits untimed, no forwarding.
void reset(uint8_t data = 0x00, uint8_t control = 0x0D);

// The bases of LPT1 to LPT3, found as a PC's ports are (port/io_base.h): 0 marks a missing one.
void set_port_table(uint16_t lpt1, uint16_t lpt2, uint16_t lpt3);
void set_data(uint8_t value);
void set_control(uint8_t value);  // later control writes replace it
// Acquiring the port fails with this reason (empty: accepted).
void refuse_acquire(const std::string &reason);
// What the port says its waits need; untimed unless set (the fake keeps no time).
void set_waits(enum port_waits need);

// Status answers. The function gets the index of the status read (from 0) and the data
// register as it stands.
void status_fixed(uint8_t value);
void status_queue(const std::vector<uint8_t> &values, uint8_t then);
void status_function(std::function<uint8_t(unsigned long read_index, uint8_t data)> answer);
// A device that echoes: while the data drive (data bit 1) is on, bit 6 follows the data-out
// bit (data bit 2), or its inverse when `inverted` (every bit sent then fails); while the
// drive is off, successive reads give the bits of `answer`, least significant first. The
// other status bits read `others`.
void status_echo(uint16_t answer = 0x0000, bool inverted = false, uint8_t others = 0x87);

// Every register access goes to a model instead (e.g. vp::read_register / write_register);
// the record is kept as before.
void forward_to(uint8_t (*read)(unsigned reg), void (*write)(unsigned reg, uint8_t value));

const std::vector<access> &accesses();
// The values written to one register, in order.
std::vector<uint8_t> written(unsigned reg);
unsigned long reads_of(unsigned reg);
int acquire_calls();
// The base of the port that was taken last.
unsigned acquired_base();

// The record as text, e.g. "C>0D D>09 D=0B +1us S>00 C=0C": X=vv a write, X>vv a read
// (D data, S status, C control), +Nus the delay-loop calls between two accesses in
// microseconds at the delay constant of test_link (tests/support/test_link.h) (+Nn when not a whole number), the last one
// the calls after the final access.
std::string trace();
// Only the waits of at least min_us microseconds, e.g. "41 41 41".
std::string long_waits(unsigned min_us);
// What the device saw clocked in and out, e.g. "cmd:0A word:FE00 read:1234". A transfer
// starts where the control and then the data register are read; a bit counts at each
// rising clock edge, sent while the data drive is on, received (the last status bit 6)
// while it is off. An unfinished send shows as "bits:N", an unfinished receive "rbits:N".
std::string transfers();

// A record written down step by step in the form of trace(); waits in a row add up.
class expected_trace {
 public:
  expected_trace &read(char reg, uint8_t value);   // reg 'D', 'S' or 'C'
  expected_trace &write(char reg, uint8_t value);
  expected_trace &wait(unsigned us);
  std::string str() const;

 private:
  void flush_wait();
  std::string text_;
  unsigned pending_us_ = 0;
};

}  // namespace fake

#endif
