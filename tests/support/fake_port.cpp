#include "tests/support/fake_port.h"

#include <cstdio>

#include "port/io_base.h"
#include "port/port_interface.h"
#include "tests/support/test_link.h"

namespace {

// The initial values here double as what reset restores, so a new field needs its starting value
// in this struct.
struct fake_state {
  std::vector<fake::access> record;
  uint16_t table[3] = {0x378, 0, 0};
  uint8_t data = 0x00;
  uint8_t control = 0x0D;
  uint8_t first_data = 0x00, first_control = 0x0D;  // as they were at the first access
  std::function<uint8_t(unsigned long, uint8_t)> status;
  unsigned long status_reads = 0;
  std::string refusal;
  enum port_waits waits = PORT_WAITS_UNTIMED;
  int acquire_calls = 0;
  unsigned found_base = 0;
  unsigned acquired_base = 0;
  uint8_t (*forward_read)(unsigned) = nullptr;
  void (*forward_write)(unsigned, uint8_t) = nullptr;
};

fake_state state;

// Pads with zeros but does not cut: hex(0x0A, 2) is "0A" and hex(0x1234, 2) is "1234". The buffer
// holds seven digits and the terminator.
std::string hex(unsigned value, int digits) {
  char text[8];
  snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// With a delay constant of 5, 10 calls give "+2us" and 12 give "+12n". A constant of zero or less
// leaves per_us at 0, which must not reach the remainder, so the count of calls is shown instead.
std::string wait_text(unsigned long calls) {
  unsigned long per_us = test_link.delay_constant > 0 ? static_cast<unsigned long>(test_link.delay_constant) : 0;
  if (per_us != 0 && calls % per_us == 0) return "+" + std::to_string(calls / per_us) + "us";
  return "+" + std::to_string(calls) + "n";
}

// Must run before an access changes a register or joins the record: the empty record is what marks
// the first access, and transfers replays from the values saved here.
void note_first_access() {
  if (!state.record.empty()) return;
  state.first_data = state.data;
  state.first_control = state.control;
}

// Delay-loop calls before each access and after the last one.
std::vector<unsigned long> gaps() {
  // The recorded counts are running totals, so each gap is a difference. Totals 0, 5, 5 and a
  // final count of 12 give 0, 5, 0, 7: one entry more than the record, so back() is valid even
  // when nothing was accessed.
  std::vector<unsigned long> out;
  unsigned long before = 0;
  for (const auto &a : state.record) {
    out.push_back(a.calls - before);
    before = a.calls;
  }
  out.push_back(null_call_count - before);
  return out;
}

}  // namespace

namespace fake {

void reset(uint8_t data, uint8_t control) {
  state = fake_state{};
  state.data = data;
  state.control = control;
  // Has to follow the assignment of the fresh state, which would otherwise wipe the answer and
  // leave an empty function that throws when called.
  status_fixed(0x00);
  null_call_count = 0;
}

void set_port_table(uint16_t lpt1, uint16_t lpt2, uint16_t lpt3) {
  state.table[0] = lpt1;
  state.table[1] = lpt2;
  state.table[2] = lpt3;
}

void set_data(uint8_t value) { state.data = value; }
void set_control(uint8_t value) { state.control = value; }
void refuse_acquire(const std::string &reason) { state.refusal = reason; }
void set_waits(enum port_waits need) { state.waits = need; }

void status_fixed(uint8_t value) {
  state.status = [value](unsigned long, uint8_t) { return value; };
}

void status_queue(const std::vector<uint8_t> &values, uint8_t then) {
  // The index counts status reads since reset, not since this call: a queue set after three reads
  // starts with its fourth value. The values are captured by copy, so the caller's vector may go
  // away.
  state.status = [values, then](unsigned long n, uint8_t) { return n < values.size() ? values[n] : then; };
}

void status_function(std::function<uint8_t(unsigned long, uint8_t)> answer) { state.status = std::move(answer); }

void status_echo(uint16_t answer, bool inverted, uint8_t others) {
  // Lives on inside the closure and moves only while the drive is off, so bits sent in between use
  // up none of the answer. After 16 bits the answer starts again.
  unsigned long received = 0;
  state.status = [answer, inverted, others, received](unsigned long, uint8_t data) mutable {
    bool line;
    if (data & 0x02) {
      // Data 0x06 has the drive and the data-out bit on, so with `others` 0x87 the status is 0xC7,
      // or 0x87 when inverted.
      line = ((data & 0x04) != 0) != inverted;
    } else {
      line = ((answer >> (received % 16)) & 1) != 0;
      received++;
    }
    return static_cast<uint8_t>((others & ~0x40) | (line ? 0x40 : 0));
  };
}

void forward_to(uint8_t (*read)(unsigned), void (*write)(unsigned, uint8_t)) {
  state.forward_read = read;
  state.forward_write = write;
}

const std::vector<access> &accesses() { return state.record; }

std::vector<uint8_t> written(unsigned reg) {
  std::vector<uint8_t> out;
  for (const auto &a : state.record)
    if (a.write && a.reg == reg) out.push_back(a.value);
  return out;
}

unsigned long reads_of(unsigned reg) {
  unsigned long n = 0;
  for (const auto &a : state.record)
    if (!a.write && a.reg == reg) n++;
  return n;
}

int acquire_calls() { return state.acquire_calls; }
unsigned acquired_base() { return state.acquired_base; }

std::string trace() {
  static const char names[] = "DSC";
  std::vector<unsigned long> g = gaps();
  std::string out;
  auto add = [&out](const std::string &token) {
    if (!out.empty()) out += ' ';
    out += token;
  };
  for (size_t i = 0; i < state.record.size(); i++) {
    if (g[i] != 0) add(wait_text(g[i]));
    const access &a = state.record[i];
    add(std::string(1, names[a.reg]) + (a.write ? "=" : ">") + hex(a.value, 2));
  }
  if (g.back() != 0) add(wait_text(g.back()));
  return out;
}

std::string long_waits(unsigned min_us) {
  std::string out;
  // Falls back to 1, unlike wait_text, so that the division stays defined and calls are then
  // compared with min_us directly.
  unsigned long per_us = test_link.delay_constant > 0 ? static_cast<unsigned long>(test_link.delay_constant) : 1;
  for (unsigned long calls : gaps()) {
    // With a constant of 5 and min_us 40, 205 calls show as "41", 203 as "203n", and 195 are
    // dropped. The test for zero keeps empty gaps out when min_us is 0.
    if (calls == 0 || calls < min_us * per_us) continue;
    if (!out.empty()) out += ' ';
    out += calls % per_us == 0 ? std::to_string(calls / per_us) : std::to_string(calls) + "n";
  }
  return out;
}

std::string transfers() {
  std::string out;
  auto add = [&out](const std::string &token) {
    if (!out.empty()) out += ' ';
    out += token;
  };
  bool open = false, receiving = false;
  unsigned bits = 0, value = 0;
  // Names the open transfer by direction and bit count, and does nothing when none is open, so
  // begin and the end of the record can call it freely.
  auto close = [&]() {
    if (!open) return;
    if (receiving)
      add(bits == 16 ? "read:" + hex(value, 4) : "rbits:" + std::to_string(bits));
    else if (bits == 8)
      add("cmd:" + hex(value, 2));
    else if (bits == 16)
      add("word:" + hex(value, 4));
    else
      add("bits:" + std::to_string(bits));
    open = false;
  };
  auto begin = [&](bool receive) {
    close();
    open = true;
    receiving = receive;
    bits = value = 0;
  };
  // The registers as the device sees them, from what they held when the record began.
  uint8_t data = state.first_data, control = state.first_control, last_status = 0;
  const auto &r = state.record;
  for (size_t i = 0; i < r.size(); i++) {
    const access &a = r[i];
    const access *next = i + 1 < r.size() ? &r[i + 1] : nullptr;
    if (!a.write) {
      if (a.reg == STATUS) last_status = a.value;
      if (a.reg == DATA) data = a.value;
      if (a.reg == CONTROL) control = a.value;
      // Both sends begin by reading the control and then the data register; a receive
      // reads the data register and writes it back with the data drive off.
      if (a.reg == CONTROL && next && !next->write && next->reg == DATA) begin(false);
      if (a.reg == DATA && next && next->write && next->reg == DATA && !(next->value & 0x02)) begin(true);
      continue;
    }
    if (a.reg == DATA) {
      data = a.value;
      // Turning the data drive back on ends a receive. A send has no such mark and stays open
      // until the next transfer begins or the record ends.
      if (receiving && (data & 0x02)) close();
      continue;
    }
    // Compares the new clock bit with the control value before this write, so `control` may be
    // updated only afterwards.
    bool rising = !(control & 0x01) && (a.value & 0x01);
    control = a.value;
    // Edges outside a transfer and those past the sixteenth add nothing, which keeps the value
    // within four hex digits.
    if (!rising || !open || bits >= 16) continue;
    unsigned bit = receiving ? ((last_status & 0x40) ? 1u : 0u) : ((data & 0x04) ? 1u : 0u);
    // The first bit is the least significant: 0, 1, 0, 1 and four zeros make 0x0A, shown as
    // "cmd:0A" for a send.
    value |= bit << bits;
    bits++;
  }
  close();
  return out;
}

expected_trace &expected_trace::read(char reg, uint8_t value) {
  flush_wait();
  if (!text_.empty()) text_ += ' ';
  text_ += std::string(1, reg) + ">" + hex(value, 2);
  return *this;
}

expected_trace &expected_trace::write(char reg, uint8_t value) {
  flush_wait();
  if (!text_.empty()) text_ += ' ';
  text_ += std::string(1, reg) + "=" + hex(value, 2);
  return *this;
}

expected_trace &expected_trace::wait(unsigned us) {
  pending_us_ += us;
  return *this;
}

// Waits become text only when an access follows, so wait(3), wait(2), write('D', 0x0B) gives "+5us
// D=0B". A sum of zero leaves no token, just as trace omits a zero gap.
void expected_trace::flush_wait() {
  if (pending_us_ == 0) return;
  if (!text_.empty()) text_ += ' ';
  text_ += "+" + std::to_string(pending_us_) + "us";
  pending_us_ = 0;
}

// Adds the pending wait to a copy only, so asking for the text midway does not split a later wait
// from it.
std::string expected_trace::str() const {
  if (pending_us_ == 0) return text_;
  return text_ + (text_.empty() ? "" : " ") + "+" + std::to_string(pending_us_) + "us";
}

}  // namespace fake

namespace {

// A PC's ports, at the bases of the table the test set.
bool fake_find(int lpt_number, const struct port_map_line *, struct port_location *where) {
  if (lpt_number < 1 || lpt_number > 3 || !io_base_found(state.table[lpt_number - 1], where)) return false;
  state.found_base = state.table[lpt_number - 1];
  return true;
}

int fake_acquire(int, char *reason, size_t reason_size) {
  // Counted before the refusal is looked at, so refused attempts count too; they leave
  // acquired_base as it was.
  state.acquire_calls++;
  if (!state.refusal.empty()) {
    snprintf(reason, reason_size, "%s", state.refusal.c_str());
    return PORT_REFUSED;
  }
  state.acquired_base = state.found_base;
  return PORT_ACQUIRED;
}

int fake_read(unsigned reg, uint8_t *value, const char **) {
  note_first_access();
  if (state.forward_read != nullptr)
    *value = state.forward_read(reg);
  else if (reg == fake::DATA)
    *value = state.data;
  else if (reg == fake::CONTROL)
    *value = state.control;
  else
    *value = state.status(state.status_reads, state.data);
  // Comes after the answer, so the first status read gets index 0, and outside the chain above, so
  // forwarded status reads count as well.
  if (reg == fake::STATUS) state.status_reads++;
  state.record.push_back({reg, false, *value, null_call_count});
  return 0;
}

int fake_write(unsigned reg, uint8_t value, const char **) {
  note_first_access();
  if (state.forward_write != nullptr) state.forward_write(reg, value);
  // The fake's own copies are kept up even when a model takes the write. A status write is
  // recorded but changes neither register.
  if (reg == fake::DATA) state.data = value;
  if (reg == fake::CONTROL) state.control = value;
  state.record.push_back({reg, true, value, null_call_count});
  return 0;
}

void fake_finish(bool) {}

enum port_waits fake_waits(void) { return state.waits; }

}  // namespace

const struct port_interface fake::recording_port = {
    .name = "recording fake",
    .kind = "fake",
    .find = fake_find,
    .absent_hint = no_absent_hint,
    .check_line = takes_no_settings,
    .acquire = fake_acquire,
    .read = fake_read,
    .write = fake_write,
    .finish = fake_finish,
    .signal_safe = false,
    .waits = fake_waits,
};

// Programs built with add_fake_test reach this fake and nothing else.
const struct port_interface *const linked_ports[] = {&fake::recording_port, nullptr};
const struct build_names linked_build = {.record = "fake", .version_note = "recording fake", .port_map = nullptr};
