// Every way a tool's files can refuse a run, end to end on build/sim/siphor (and etchor,
// gangor): siphor's file checked before the read, the record file (--record) before the
// device is touched, etchor's serial-number file (--serial) before it programs and before
// each mark, gangor's files, and the virtual programmer's chip, lock, journal, log and dump.
// Each row checks the status and the lines that say why, the supply off, and every file of
// the run's directory as it was (but the lock or dump the virtual programmer makes as it
// takes the device), or changed exactly as the row says.
//
// The supply: once the device is the tool's, the log= file ends with a summary of the supply,
// which must say it is off; without one the device was never the tool's (no port line), and
// no register was ever written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/device_check_counts.h"
#include "tests/support/hex_records.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

struct scene {
  std::string dir;     // the run's own files
  std::string shared;  // DIR/shared, sticky and writable by all, as /tmp
  std::string logs;    // where the run's log goes, apart from what is checked
};

scene make_scene() {
  scene s;
  s.dir = real_path(make_temp_dir());
  chmod(s.dir.c_str(), 0755);
  s.shared = s.dir + "/shared";
  mkdir(s.shared.c_str(), 01777);
  chmod(s.shared.c_str(), 01777);
  s.logs = make_temp_dir();
  chmod(s.logs.c_str(), 0777);
  return s;
}

// DIR and SHARED in a row's text stand for the scene's directories.
std::string expand(const std::string &text, const scene &s) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "DIR") == 0) {
      out += s.dir;
      i += 3;
    } else if (text.compare(i, 6, "SHARED") == 0) {
      out += s.shared;
      i += 6;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Every entry under `dir`: kind, mode, owner, and a regular file's contents or a link's target.
std::map<std::string, std::string> snapshot(const std::string &dir) {
  std::map<std::string, std::string> entries;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string path = entry.path().string();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                       std::to_string(st.st_nlink) + " " + std::to_string(st.st_size);
    if (S_ISREG(st.st_mode)) what += " " + std::to_string(std::hash<std::string>()(read_file(path)));
    if (S_ISLNK(st.st_mode)) what += " -> " + std::filesystem::read_symlink(entry.path()).string();
    entries[path.substr(dir.size())] = what;
  }
  return entries;
}

// A scene that could not be set up would make its row pass for the wrong reason.
void set_up(int result, const char *what) { EXPECT_EQ(result, 0) << what << ": " << strerror(errno); }

void write_at(const std::string &path, const std::string &bytes, mode_t mode, uid_t owner = 0) {
  write_file_bytes(path, bytes);
  chmod(path.c_str(), mode);
  if (owner != 0) set_up(chown(path.c_str(), owner, owner), "chown");
}

const std::string EARLIER = ":020000040000FA\r\nan earlier read\r\n";
const std::string CHIP = ":020000003412B8\n:00000001FF\n";

struct refusal_row {
  const char *name;
  bool root_only;  // needs another user's file or link
  bool as_other;   // run as OTHER_USER, so that permissions apply to a root test
  std::function<void(const scene &)> set_up;
  std::string settings;  // PIC17SIM; a log= in the logs directory is added unless it names one
  std::string file;      // siphor's file
  std::string out;       // standard output after the banner
  std::string err;
  int status;
  std::string may_appear = "";  // a file the virtual programmer makes as it takes the device
  const char *tool = "siphor";  // or "etchor", "gangor", `file` then being the program
  std::string option = "";      // long options, after the positional words
  std::string option2 = "";
  // Done while the run stands stopped by its settings' kill=N:19, before it goes on.
  std::function<void(const scene &)> meanwhile = nullptr;
  // Files (under DIR) the run or `meanwhile` changes, and the check of what each holds then.
  std::vector<std::string> changed = {};
  std::function<void(const scene &)> check_changed = nullptr;
  std::vector<int> closed = {};  // standard descriptors the tool starts without
};

void PrintTo(const refusal_row &row, std::ostream *os) { *os << row.name; }

const std::string PORT_LINE = STARTUP.substr(BANNER.size());
const std::string CANNOT_CREATE = "Cannot create data file : ";
const std::string CANNOT_USE = "Error - cannot use LPT1 ( base address 0x0378 ): ";
const std::string LONG_NAME = std::string(250, 'n') + ".hex";
const std::string OVERSIZED = std::to_string(24 + 8 * 16 * (0x4000 + 1) + 1);

// chip=, log= or vcd= naming a link another user planted in the shared directory, to a file
// of the caller's: refused before anything is opened.
refusal_row through_planted_link(const char *name, const std::string &role, const std::string &file) {
  return {name, true, false,
          [file](const scene &s) {
            write_at(s.dir + "/system.file", "root's own\n", 0600);
            plant_link(s.dir + "/system.file", s.shared + "/" + file, OTHER_USER);
          },
          role + "=SHARED/" + file, "DIR/out.hex", "",
          "PIC17SIM: " + role + " file SHARED/" + file + ": the symbolic link SHARED/" + file +
              " is another user's, in sticky directory SHARED: not followed\n",
          3};
}

// chip=SHARED/chip.hex beside another user's chip.hex.tmp, made by `make`; etchor would
// program, and so save.
refusal_row another_users_temporary_file(const char *name, std::function<void(const std::string &)> make) {
  return {name, true, false,
          [make](const scene &s) {
            write_at(s.dir + "/program.hex", ":020000003412B8\n:00000001FF\n", 0644);
            make(s.shared + "/chip.hex.tmp");
          },
          "chip=SHARED/chip.hex", "DIR/program.hex",
          CANNOT_USE + "chip file SHARED/chip.hex: SHARED/chip.hex.tmp: the file is another user's, in a sticky "
                       "directory\n",
          "", 3, "/shared/chip.hex.lock", "etchor"};
}

const refusal_row rows[] = {
    // siphor's file, refused before the device is powered.
    {"directory_not_writable_while_the_file_is", false, true,
     [](const scene &s) {
       mkdir((s.dir + "/ro").c_str(), 0755);
       write_at(s.dir + "/ro/out.hex", EARLIER, 0666);
       chmod((s.dir + "/ro").c_str(), 0555);
     },
     "", "DIR/ro/out.hex", PORT_LINE, CANNOT_CREATE + "Permission denied\n", 2},
    {"name_too_long_for_the_temporary_file", false, false,
     [](const scene &s) { write_at(s.dir + "/" + LONG_NAME, EARLIER, 0644); }, "", "DIR/" + LONG_NAME, PORT_LINE,
     CANNOT_CREATE + "File name too long\n", 2},
    {"another_users_file_in_a_sticky_directory", true, true,
     [](const scene &s) { write_at(s.shared + "/out.hex", EARLIER, 0666); }, "", "SHARED/out.hex", PORT_LINE,
     CANNOT_CREATE + "Operation not permitted\nthe file SHARED/out.hex is another user's, in sticky directory SHARED: "
                     "not replaced\n",
     2},
    {"another_users_link_in_a_sticky_directory", true, false,
     [](const scene &s) {
       write_at(s.dir + "/victim", "root's own\n", 0600);
       plant_link(s.dir + "/victim", s.shared + "/out.hex", OTHER_USER);
     },
     "", "SHARED/out.hex", PORT_LINE,
     CANNOT_CREATE + "Permission denied\nthe symbolic link SHARED/out.hex is another user's, in sticky directory "
                     "SHARED: not followed\n",
     2},
    {"another_users_fifo_in_a_sticky_directory", true, false,
     [](const scene &s) {
       mkfifo((s.shared + "/out.hex").c_str(), 0666);
       set_up(chown((s.shared + "/out.hex").c_str(), OTHER_USER, OTHER_USER), "chown");
     },
     "", "SHARED/out.hex", PORT_LINE,
     CANNOT_CREATE + "Permission denied\nthe file SHARED/out.hex is another user's, in sticky directory SHARED: not "
                     "written to\n",
     2},
    // siphor's file is one the virtual programmer keeps.
    {"the_chip_file", false, false, [](const scene &s) { write_at(s.dir + "/chip.hex", CHIP, 0644); },
     "chip=DIR/chip.hex", "DIR/chip.hex", PORT_LINE,
     CANNOT_CREATE + "Device or resource busy\nPIC17SIM: DIR/chip.hex is the chip file\n", 2, "/chip.hex.lock"},
    {"a_second_name_of_the_chip_file", false, false,
     [](const scene &s) {
       write_at(s.dir + "/chip.hex", CHIP, 0644);
       set_up(link((s.dir + "/chip.hex").c_str(), (s.dir + "/hard.hex").c_str()), "link");
     },
     "chip=DIR/chip.hex", "DIR/hard.hex", PORT_LINE,
     CANNOT_CREATE + "Device or resource busy\nPIC17SIM: DIR/hard.hex is the chip file\n", 2, "/chip.hex.lock"},
    {"the_lock_file", false, false, [](const scene &) {}, "chip=DIR/chip.hex", "DIR/chip.hex.lock", PORT_LINE,
     CANNOT_CREATE +
         "Device or resource busy\nPIC17SIM: DIR/chip.hex.lock is the lock file of chip file DIR/chip.hex\n",
     2, "/chip.hex.lock"},
    {"the_journal", false, false, [](const scene &) {}, "chip=DIR/chip.hex", "DIR/chip.hex.journal", PORT_LINE,
     CANNOT_CREATE +
         "Device or resource busy\nPIC17SIM: DIR/chip.hex.journal is the journal of chip file DIR/chip.hex\n",
     2, "/chip.hex.lock"},
    {"the_log_file", false, false, [](const scene &s) { write_at(s.dir + "/sim.log", "", 0644); }, "log=DIR/sim.log",
     "DIR/sim.log", PORT_LINE, CANNOT_CREATE + "Device or resource busy\nPIC17SIM: DIR/sim.log is the log file\n", 2,
     "/sim.log"},
    {"the_dump", false, false, [](const scene &) {}, "vcd=DIR/run.vcd", "DIR/run.vcd", PORT_LINE,
     CANNOT_CREATE + "Device or resource busy\nPIC17SIM: DIR/run.vcd is the vcd file\n", 2, "/run.vcd"},
    // The virtual programmer's own files.
    through_planted_link("chip_file_through_another_users_link", "chip", "chip.hex"),
    through_planted_link("log_through_another_users_link", "log", "sim.log"),
    through_planted_link("dump_through_another_users_link", "vcd", "run.vcd"),
    {"another_users_log_in_a_sticky_directory", true, false,
     [](const scene &s) { write_at(s.shared + "/sim.log", "theirs\n", 0666, OTHER_USER); }, "log=SHARED/sim.log",
     "DIR/out.hex", CANNOT_USE + "log file SHARED/sim.log: the file is another user's, in a sticky directory\n", "", 3},
    // A save would remove FILE.tmp before writing it afresh: another user's, of any kind, is
    // left alone and refuses the device before any register is touched.
    another_users_temporary_file("another_users_temporary_file_in_a_sticky_directory",
                                 [](const std::string &path) { write_at(path, "theirs\n", 0666, OTHER_USER); }),
    another_users_temporary_file("another_users_fifo_as_temporary_file_in_a_sticky_directory",
                                 [](const std::string &path) {
                                   set_up(mkfifo(path.c_str(), 0666), "mkfifo");
                                   set_up(chown(path.c_str(), OTHER_USER, OTHER_USER), "chown");
                                 }),
    {"second_name_of_a_dump_in_a_sticky_directory", false, false,
     [](const scene &s) {
       write_at(s.dir + "/elsewhere", "a file of its own\n", 0644);
       set_up(link((s.dir + "/elsewhere").c_str(), (s.shared + "/run.vcd").c_str()), "link");
     },
     "vcd=SHARED/run.vcd", "DIR/out.hex",
     CANNOT_USE + "vcd file SHARED/run.vcd: the file has another name, in a sticky directory\n", "", 3},
    {"lock_file_a_link", false, false,
     [](const scene &s) {
       set_up(symlink((s.dir + "/elsewhere").c_str(), (s.dir + "/chip.hex.lock").c_str()), "symlink");
     },
     "chip=DIR/chip.hex", "DIR/out.hex",
     CANNOT_USE + "cannot lock chip file DIR/chip.hex: DIR/chip.hex.lock: not a regular file\n", "", 3},
    {"journal_a_fifo", false, false, [](const scene &s) { mkfifo((s.dir + "/chip.hex.journal").c_str(), 0600); },
     "chip=DIR/chip.hex", "DIR/out.hex", CANNOT_USE + "chip journal DIR/chip.hex.journal is not a regular file\n", "",
     3, "/chip.hex.lock"},
    // Programming, the first change of a word would open the journal with the supply on.
    {"journal_a_fifo_while_programming", false, false,
     [](const scene &s) {
       write_at(s.dir + "/program.hex", ":020000003412B8\n:00000001FF\n", 0644);
       mkfifo((s.dir + "/chip.hex.journal").c_str(), 0600);
     },
     "chip=DIR/chip.hex", "DIR/program.hex", CANNOT_USE + "chip journal DIR/chip.hex.journal is not a regular file\n",
     "", 3, "/chip.hex.lock", "etchor"},
    {"journal_a_link", false, false,
     [](const scene &s) {
       write_at(s.dir + "/elsewhere", "", 0644);
       set_up(symlink("elsewhere", (s.dir + "/chip.hex.journal").c_str()), "symlink");
     },
     "chip=DIR/chip.hex", "DIR/out.hex", CANNOT_USE + "chip journal DIR/chip.hex.journal is not a regular file\n", "",
     3, "/chip.hex.lock"},
    {"journal_larger_than_any_device_needs", false, false,
     [](const scene &s) { write_at(s.dir + "/chip.hex.journal", std::string(std::stoul(OVERSIZED), 'J'), 0644); },
     "chip=DIR/chip.hex", "DIR/out.hex",
     CANNOT_USE + "chip journal DIR/chip.hex.journal holds " + OVERSIZED +
         " bytes, more than any device's changes take (" + std::to_string(std::stoul(OVERSIZED) - 1) +
         "): left as it is\n",
     "", 3, "/chip.hex.lock"},
    {"journal_damaged", false, false,
     [](const scene &s) {
       // A killed run's journal of three words (after the check's read of the whole part and
       // its 16 configuration locations), its first record changed.
       write_at(s.dir + "/program.hex", word_record(0, {0x1111, 0x2222, 0x3333, 0x4444}) + HEX_EOF, 0644);
       tool_options options;
       options.env = {"PIC17SIM=chip=" + s.dir + "/chip.hex,kill=" + std::to_string(check_increments() + 3)};
       run_tool(sim_tool("etchor"), {s.dir + "/program.hex", "1", "0"}, options);
       std::string journal = read_file(s.dir + "/chip.hex.journal");
       if (journal.size() > 28) journal[28] ^= 0x01;
       write_at(s.dir + "/chip.hex.journal", journal, 0644);
     },
     "chip=DIR/chip.hex", "DIR/out.hex",
     CANNOT_USE + "chip journal DIR/chip.hex.journal: record 1 is damaged: left as it is\n", "", 3},
    {"journal_unreadable", false, true,
     [](const scene &s) {
       mkdir((s.dir + "/j").c_str(), 0777);
       chmod((s.dir + "/j").c_str(), 0777);
       write_at(s.dir + "/j/chip.hex.journal", "P17JRNL2", 0200);
     },
     "chip=DIR/j/chip.hex", "DIR/out.hex",
     CANNOT_USE + "cannot read chip journal DIR/j/chip.hex.journal: Permission denied\n", "", 3, "/j/chip.hex.lock"},
};

const std::string NO_RECORD = "Error - cannot use the record file ";
const std::string NO_SERIAL = "Error - serial-number file: ";
const std::string PROGRAM = ":020000003412B8\n:00000001FF\n";
const std::string READ_FOR_SERIAL = "Reading input file...\n";

refusal_row record_refused(const char *name, bool root_only, bool as_other, std::function<void(const scene &)> set_up,
                           const std::string &record, const std::string &why, const std::string &settings = "",
                           const std::string &may_appear = "") {
  return {name, root_only, as_other, std::move(set_up), settings, "DIR/out.hex", PORT_LINE,
          NO_RECORD + record + ": " + why + "\n", 23, may_appear, "siphor", "--record=" + record};
}

// Refused before the supply goes on: the serial-number file's own faults need no device.
refusal_row serial_refused(const char *name, std::function<void(const scene &)> set_up, const std::string &why,
                           int status = 24, bool as_other = false, const std::string &settings = "",
                           const std::string &identified = "") {
  return {name, false, as_other,
          [set_up](const scene &s) {
            write_at(s.dir + "/program.hex", PROGRAM, 0644);
            set_up(s);
          },
          settings, "DIR/program.hex", PORT_LINE + READ_FOR_SERIAL, identified + NO_SERIAL + why + "\n",
          status,
          "", "etchor", "--serial=DIR/parts.num"};
}

// Two roles of etchor's files given one file: refused once the port is taken, before the
// file is read; a record that would land in the serial numbers or the program is not written.
refusal_row roles_refused(const char *name, std::function<void(const scene &)> set_up, const std::string &option,
                          const std::string &option2, const std::string &why,
                          const std::string &program = "DIR/program.hex", const std::string &settings = "",
                          const std::string &may_appear = "") {
  return {name, false, false,
          [set_up](const scene &s) {
            write_at(s.dir + "/program.hex", PROGRAM, 0644);
            write_at(s.dir + "/parts.num", ":0200200001B627\n", 0644);
            set_up(s);
          },
          settings, program, PORT_LINE, why + "\n", 26, may_appear, "etchor", option, option2};
}

// Bytes of each record's line, its line end included.
const size_t EACH_RECORD = SERIAL_NUMBERS.find('\n') + 1;
const std::string IDENTIFIED = "Device ID = 0x0120\nDevice is a PIC17C766, Revision code 0x000\n";
const std::string CHECKSUM_OF_PROGRAM =
    "Checksum of DIR/program.hex: 0x9294 (0x4000 program words of a PIC17C766, configuration word 0xffff)\n";
const std::string TAKEN_1001 = "Serial number 1001 from DIR/parts.num, line 2: 0x0040 to 0x0041\n";
const std::string WILL_READ_1001 = "Checksum the device will read once programmed: 0xff82 (with its serial number)\n";
const std::string PROGRAMMING_AND_VERIFYING =
    "To abort printing, hit any key.\nProgramming user data area...\nVerifying user data area...\n"
    "Device programmed correctly\n";

// gangor refuses two roles of one file before it starts a run: no port taken, nothing made.
refusal_row gangor_refused(const char *name, std::function<void(const scene &)> set_up, const std::string &option,
                           const std::string &option2, const std::string &why) {
  return {name, false, false,
          [set_up](const scene &s) {
            write_at(s.dir + "/program.hex", PROGRAM, 0644);
            write_at(s.dir + "/parts.num", SERIAL_NUMBERS, 0644);
            set_up(s);
          },
          "", "DIR/program.hex", "", "Error - " + why + ": nothing was started\n", 4, "", "gangor", option, option2};
}

const refusal_row production_rows[] = {
    // The record file, refused before the device is touched: nothing is made or written.
    record_refused("record_a_fifo", false, false, [](const scene &s) { mkfifo((s.dir + "/run.json").c_str(), 0600); },
                   "DIR/run.json", "DIR/run.json is not a regular file"),
    record_refused("record_a_link_to_a_device", false, false,
                   [](const scene &s) { EXPECT_EQ(symlink("/dev/null", (s.dir + "/run.json").c_str()), 0); }, "DIR/run.json",
                   "/dev/null is not a regular file"),
    // "--record=$UNSET": no record would be kept, so it is no run either.
    record_refused("record_option_empty", false, false, [](const scene &) {}, "", "No such file or directory"),
    record_refused("record_a_directory", false, false, [](const scene &s) { mkdir((s.dir + "/run.json").c_str(), 0755); },
                   "DIR/run.json", "Is a directory"),
    record_refused("record_in_a_directory_not_writable", false, true,
                   [](const scene &s) { mkdir((s.dir + "/ro").c_str(), 0555); }, "DIR/ro/run.json",
                   "Permission denied"),
    record_refused("record_through_another_users_link", true, false,
                   [](const scene &s) {
                     write_at(s.dir + "/victim", "root's own\n", 0600);
                     plant_link(s.dir + "/victim", s.shared + "/run.json", OTHER_USER);
                   },
                   "SHARED/run.json",
                   "the symbolic link SHARED/run.json is another user's, in sticky directory SHARED: not followed"),
    record_refused("record_another_users_file_in_a_sticky_directory", true, false,
                   [](const scene &s) { write_at(s.shared + "/run.json", "theirs\n", 0666, OTHER_USER); },
                   "SHARED/run.json",
                   "the file SHARED/run.json is another user's, in sticky directory SHARED: not written to"),
    record_refused("record_the_chip_file", false, false,
                   [](const scene &s) { write_at(s.dir + "/chip.hex", CHIP, 0644); }, "DIR/chip.hex",
                   "PIC17SIM: DIR/chip.hex is the chip file", "chip=DIR/chip.hex", "/chip.hex.lock"),
    // The serial-number file, refused before the programming: nothing in it changes.
    serial_refused("serial_file_missing", [](const scene &) {}, "DIR/parts.num: No such file or directory"),
    serial_refused("serial_file_a_fifo", [](const scene &s) { mkfifo((s.dir + "/parts.num").c_str(), 0600); },
                   "DIR/parts.num is not a regular file"),
    serial_refused("serial_file_read_only",
                   [](const scene &s) { write_at(s.dir + "/parts.num", ":0200200001B627\n", 0444); },
                   "DIR/parts.num: Permission denied", 24, true),
    serial_refused("serial_record_bad_checksum",
                   [](const scene &s) { write_at(s.dir + "/parts.num", ":0200200001B627\n:0200200002B627\n", 0644); },
                   "DIR/parts.num, line 2: a bad checksum"),
    serial_refused("serial_record_odd_byte_count",
                   [](const scene &s) { write_at(s.dir + "/parts.num", ":01000000B649\n", 0644); },
                   "DIR/parts.num, line 1: not whole words: an odd byte count or address, or no data"),
    serial_refused("serial_record_over_the_program",
                   [](const scene &s) { write_at(s.dir + "/parts.num", ":0200000001B647\n", 0644); },
                   "DIR/parts.num, line 1: word 0x0000 is one the program file sets (0x1234)"),
    serial_refused("serial_record_outside_the_device",
                   [](const scene &s) { write_at(s.dir + "/parts.num", ":0280000001B6C7\n", 0644); },
                   "DIR/parts.num, line 1: words 0x4000 to 0x4000 lie outside the device's program memory (0x0000 to "
                   "0x3fff)"),
    serial_refused("serial_numbers_all_used",
                   [](const scene &s) { write_at(s.dir + "/parts.num", ";0210000001B637\n;0210000002B636\n", 0644); },
                   "no unused serial number left in DIR/parts.num: 2 used, 0 held by runs still going", 25),
    // Only the identification tells a PIC17C752's memory from a PIC17C766's.
    serial_refused("serial_record_outside_the_identified_device",
                   [](const scene &s) { write_at(s.dir + "/parts.num", word_record(0x2000, {0xB601}), 0644); },
                   "DIR/parts.num, line 1: words 0x2000 to 0x2000 lie outside the device's program memory (0x0000 to "
                   "0x1fff)",
                   24, false, "type=752", "Device ID = 0x02a0\nDevice is a PIC17C752, Revision code 0x000\n"),
    // One file in two roles.
    roles_refused("record_file_the_serial_number_file", [](const scene &) {}, "--record=DIR/parts.num",
                  "--serial=DIR/parts.num",
                  "Error - the record file DIR/parts.num is also the serial-number file DIR/parts.num"),
    roles_refused("record_file_a_hard_link_to_the_serial_number_file",
                  [](const scene &s) {
                    set_up(link((s.dir + "/parts.num").c_str(), (s.dir + "/run.json").c_str()), "link");
                  },
                  "--record=DIR/run.json", "--serial=DIR/parts.num",
                  "Error - the record file DIR/run.json is also the serial-number file DIR/parts.num"),
    roles_refused("serial_number_file_a_link_to_the_program",
                  [](const scene &s) {
                    set_up(symlink("program.hex", (s.dir + "/parts.num.link").c_str()), "symlink");
                  },
                  "--serial=DIR/parts.num.link", "",
                  "Error - the program file DIR/program.hex is also the serial-number file DIR/parts.num.link"),
    roles_refused("record_file_the_program", [](const scene &) {}, "--record=DIR/program.hex", "",
                  "Error - the program file DIR/program.hex is also the record file DIR/program.hex"),
    // siphor's file would be renamed over the records it appends to.
    {"siphor_file_the_record_file", false, false, [](const scene &s) { write_at(s.dir + "/run.json", "{}\n", 0644); },
     "", "DIR/run.json", PORT_LINE, "Error - the file to write DIR/run.json is also the record file DIR/run.json\n", 26,
     "", "siphor", "--record=DIR/run.json"},
    roles_refused("program_the_chip_file", [](const scene &s) { write_at(s.dir + "/chip.hex", CHIP, 0644); }, "", "",
                  "Error - the program file DIR/chip.hex is also the chip file (PIC17SIM)", "DIR/chip.hex",
                  "chip=DIR/chip.hex", "/chip.hex.lock"),
    // A record marked taken belongs to the part a run did not finish: a blank part, which
    // holds none of its words, is refused once the check has read it.
    {"taken_record_never_given_to_a_blank_part", false, false,
     [](const scene &s) {
       write_at(s.dir + "/program.hex", PROGRAM, 0644);
       write_at(s.dir + "/parts.num", serial_numbers(2, ";!"), 0644);
     },
     "chip=DIR/chip.hex", "DIR/program.hex", PORT_LINE + READ_FOR_SERIAL + "File read, programming to address 0x0041\n",
     IDENTIFIED + CHECKSUM_OF_PROGRAM + NO_SERIAL +
         "no unused serial number left in DIR/parts.num: 1 used, 0 held by runs still going, 1 taken by parts whose "
         "run did not finish (each goes only to the part that holds it)\n",
     25, "/chip.hex.lock", "etchor", "--serial=DIR/parts.num"},
    // The file edited in place while the run is stopped in the check (the used line dropped,
    // so that record 1002 stands where 1001 was): no mark, nothing programmed.
    {"taken_mark_on_a_file_edited_mid_run", false, false,
     [](const scene &s) {
       write_at(s.dir + "/program.hex", PROGRAM, 0644);
       write_at(s.dir + "/parts.num", serial_numbers(3, ";::"), 0644);
     },
     "chip=DIR/chip.hex,kill=2:19", "DIR/program.hex",
     PORT_LINE + READ_FOR_SERIAL + "File read, programming to address 0x0041\n",
     IDENTIFIED + CHECKSUM_OF_PROGRAM + TAKEN_1001 + WILL_READ_1001 + NO_SERIAL +
         "DIR/parts.num, line 2: serial number 1001 could not be marked taken, so nothing was programmed: the "
         "record's line is no longer the one this run took (the file was changed)\n",
     24, "/chip.hex.lock", "etchor", "--serial=DIR/parts.num", "",
     [](const scene &s) { write_file_bytes(s.dir + "/parts.num", serial_numbers(3, ";::").substr(EACH_RECORD)); },
     {"/parts.num"},
     [](const scene &s) { EXPECT_EQ(read_file(s.dir + "/parts.num"), serial_numbers(3, ";::").substr(EACH_RECORD)); }},
    // The file replaced (a copy renamed over it) once the part's words are in: the part is
    // programmed and verified, the copy is marked nowhere (its record stays taken).
    {"used_mark_on_a_file_replaced_mid_run", false, false,
     [](const scene &s) {
       write_at(s.dir + "/program.hex", PROGRAM, 0644);
       write_at(s.dir + "/parts.num", serial_numbers(3, ";::"), 0644);
     },
     "chip=DIR/chip.hex,kill=66:19", "DIR/program.hex",
     PORT_LINE + READ_FOR_SERIAL + "File read, programming to address 0x0041\n" + PROGRAMMING_AND_VERIFYING,
     IDENTIFIED + CHECKSUM_OF_PROGRAM + TAKEN_1001 + WILL_READ_1001 + NO_SERIAL +
         "DIR/parts.num, line 2: serial number 1001 is in the part, which verified, but could not be marked used: the "
         "name no longer leads to the file this run opened (replaced, moved or removed)\n",
     24, "/chip.hex.lock", "etchor", "--force", "--serial=DIR/parts.num",
     [](const scene &s) {
       write_file_bytes(s.dir + "/copy.num", read_file(s.dir + "/parts.num"));
       set_up(rename((s.dir + "/copy.num").c_str(), (s.dir + "/parts.num").c_str()), "rename");
     },
     {"/parts.num", "/chip.hex"},
     [](const scene &s) {
       EXPECT_EQ(read_file(s.dir + "/parts.num"), serial_numbers(3, ";!:"));
       std::map<unsigned, unsigned> part = hex_words(read_file(s.dir + "/chip.hex"));
       EXPECT_EQ(part[0x0000], 0x1234u);
       EXPECT_EQ(part[0x0040], 0xB6E9u);
       EXPECT_EQ(part[0x0041], 0xB603u);
     }},
    // gangor's files, two roles of one file refused before any run: no port is taken.
    gangor_refused("gangor_record_file_a_hard_link_to_the_serial_number_file",
                   [](const scene &s) {
                     set_up(link((s.dir + "/parts.num").c_str(), (s.dir + "/runs.json").c_str()), "link");
                   },
                   "--serial=DIR/parts.num", "--record=DIR/runs.json",
                   "the serial-number file and the record file are one file (DIR/runs.json)"),
    gangor_refused("gangor_session_log_a_link_to_the_program",
                   [](const scene &s) { set_up(symlink("program.hex", (s.dir + "/tray.log").c_str()), "symlink"); },
                   "--log=DIR/tray.log", "", "the program file and the session log are one file (DIR/tray.log)"),
    // The log's default name, the record file's with .log added, is the serial numbers'.
    gangor_refused("gangor_default_session_log_the_serial_number_file",
                   [](const scene &s) {
                     set_up(rename((s.dir + "/parts.num").c_str(), (s.dir + "/runs.json.log").c_str()), "rename");
                   },
                   "--serial=DIR/runs.json.log", "--record=DIR/runs.json",
                   "the serial-number file and the session log are one file (DIR/runs.json.log)"),
    // Started with its standard descriptors closed, gangor's own lines (and its run's) land in
    // neither the record file nor the session log's place of another file: the records hold
    // the run's line alone, the log its lines.
    {"gangor_with_its_standard_descriptors_closed", false, false,
     [](const scene &s) { write_at(s.dir + "/program.hex", PROGRAM, 0644); }, "", "DIR/program.hex", "", "", 0, "",
     "gangor", "--record=DIR/runs.json", "", nullptr, {"/runs.json", "/runs.json.log"},
     [](const scene &s) {
       std::vector<std::string> records = lines_of(read_file(s.dir + "/runs.json"));
       ASSERT_EQ(records.size(), 1u);
       EXPECT_EQ(records[0].rfind("{\"time\":", 0), 0u) << records[0];
       EXPECT_NE(records[0].find("\"outcome\":\"programmed\",\"status\":0,"), std::string::npos) << records[0];
       std::string log = read_file(s.dir + "/runs.json.log");
       EXPECT_NE(log.find("\nLPT1: Device programmed correctly\n"), std::string::npos) << log;
       EXPECT_NE(log.find("\n1 port: 1 programmed; output in " + s.dir + "/runs.json.log\n"), std::string::npos) << log;
     },
     {0, 1, 2}},
};

class file_refusal : public testing::TestWithParam<refusal_row> {};

TEST_P(file_refusal, says_why_with_the_supply_off_and_every_file_as_it_was) {
  const refusal_row &row = GetParam();
  bool root = can_run_as_other_user();
  if (row.root_only && !root) GTEST_SKIP() << "needs another user's file or link, which only root can make";
  scene s = make_scene();
  row.set_up(s);
  std::string settings = expand(row.settings, s);
  std::string log = s.logs + "/sim.log";
  // A row about the log names its own; the others get one apart from what is checked.
  if (settings.find("log=") == std::string::npos) settings += (settings.empty() ? "" : ",") + ("log=" + log);
  else log = expand(row.settings.substr(row.settings.find("log=") + 4), s);
  const std::map<std::string, std::string> before = snapshot(s.dir);

  tool_options options;
  options.env = {"PIC17SIM=" + settings};
  options.timeout_seconds = 30;  // a FIFO waited on would hang the run
  if (row.as_other && root) options.run_as_uid = options.run_as_gid = OTHER_USER;
  options.closed = row.closed;
  std::vector<std::string> args = {expand(row.file, s), "1", "0"};
  for (const std::string &option : {row.option, row.option2})
    if (!option.empty()) args.push_back(expand(option, s));
  tool_result r;
  if (row.meanwhile) {
    tool_session run(sim_tool(row.tool), args, tool_environment(options.env), false);
    run.close_input();
    EXPECT_TRUE(run.wait_until_stopped()) << "the run was to stop for the row's change";
    row.meanwhile(s);
    run.send_signal(SIGCONT);
    r = run.finish(options.timeout_seconds);
  } else {
    r = run_tool(sim_tool(row.tool), args, options);
  }

  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, row.status);
  // gangor has no banner of its own; a closed standard output shows nothing.
  const bool banner = std::string(row.tool) != "gangor" && row.closed.empty();
  EXPECT_EQ(r.out, (banner ? BANNER : "") + expand(row.out, s));
  EXPECT_EQ(r.err, expand(row.err, s));
  std::string log_text = file_exists(log) ? read_file(log) : "";
  if (log_text.find("PIC17SIM summary: ") != std::string::npos) {
    EXPECT_NE(log_text.find("PIC17SIM summary: supply off, "), std::string::npos) << log_text;
  } else {
    EXPECT_EQ(r.out.find(PORT_LINE), std::string::npos) << "the port was taken, but the log has no summary";
  }
  std::map<std::string, std::string> after = snapshot(s.dir);
  std::map<std::string, std::string> expected = before;
  if (!row.may_appear.empty() && before.count(row.may_appear) == 0) after.erase(row.may_appear);
  if (!row.may_appear.empty() && before.count(row.may_appear) != 0) after[row.may_appear] = before.at(row.may_appear);
  for (const std::string &path : row.changed) {
    EXPECT_TRUE(after.count(path) != 0) << path << " is gone";
    after.erase(path);
    expected.erase(path);
  }
  if (row.check_changed) row.check_changed(s);
  EXPECT_EQ(after, expected);
  std::filesystem::remove_all(s.dir);
  std::filesystem::remove_all(s.logs);
}

INSTANTIATE_TEST_SUITE_P(sweep, file_refusal, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<refusal_row> &p) { return p.param.name; });
INSTANTIATE_TEST_SUITE_P(production, file_refusal, testing::ValuesIn(production_rows),
                         [](const testing::TestParamInfo<refusal_row> &p) { return p.param.name; });

}  // namespace
