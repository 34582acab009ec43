// The HEX file as etchor and probor verify both read it, through the built tools: a file
// error keeps its text and status on standard output, and standard error says in which line
// and what was found there (every kind of finding: tests/hex).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex_records.h"
#include "tests/support/start_up_text.h"
#include "tests/support/tool_process.h"

namespace {

struct reader {
  const char *tool;
  std::vector<std::string> before_file;  // the words before the file name
};

const reader readers[] = {{"etchor", {}}, {"probor", {"verify"}}};

tool_result run_on(const reader &r, const std::string &file) {
  std::vector<std::string> args = r.before_file;
  args.insert(args.end(), {file, "1", "0"});
  return run_tool(sim_tool(r.tool), args, {});
}

TEST(InputFile, FileErrorsSayWhereTheyAre) {
  const struct {
    std::string file;
    std::string text;
    int status;
    std::string where;  // after "FILE:"
  } rows[] = {
      {word_record(0, {0x1234}) + ":020002003412B9\n" + HEX_EOF, "A data record checksum is wrong", 6,
       "2: checksum 0xB9, the record's bytes call for 0xB6"},
      {":020000003412B8\r\n:020002003412B6\r\n:00000006FA\r\n:00000001FF\r\n",
       "Unrecognised record type present in file", 8, "3: record type 0x06"},
      {":02000G003412B8\n" + HEX_EOF, "Non hex charcter found in input file", 10, "1: 'G' in column 7"},
      {word_record(0, {0x1234}), "Unexpected file read error", 1, "2: the file ends without an end-of-file record"},
  };
  scratch_dir dir;
  std::string file = dir.path + "/in.hex";
  for (const auto &reader : readers) {
    for (const auto &row : rows) {
      SCOPED_TRACE(std::string(reader.tool) + ": " + row.where);
      write_file_bytes(file, row.file);
      tool_result r = run_on(reader, file);
      EXPECT_EQ(r.out, STARTUP + "Reading input file...\nFile input error : " + row.text + "\n");
      EXPECT_EQ(r.err, file + ":" + row.where + "\n");
      EXPECT_EQ(r.status, row.status);
    }
  }
}

}  // namespace
