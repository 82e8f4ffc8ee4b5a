// The command's contract as a client sees it: the bytes on both streams and the exit status.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "program_run.h"
#include "sample_credentials.h"
#include "scratch_dir.h"

namespace vod::testing {
namespace {

// Rows append further lines to this text, so `kValid` has to end in a line feed; otherwise an
// added `OTHER=1` would run on into the last value instead of being a line of its own.
const std::string kCommented = "# provider\n" + kValid;

// Holds no prefix: `failure_line` adds it, so the program's name stands twice in the full line,
// `vazerazed-ovora-devo: usage: vazerazed-ovora-devo token`.
const std::string kUsage = "usage: vazerazed-ovora-devo token";

std::string failure_line(const std::string& message) {
  return "vazerazed-ovora-devo: " + message + "\n";
}

// One run of the program and all it must produce. The helpers below fill it by position, so a
// change in the order of the fields has to be made in each of them too.
struct ContractCase {
  const char* name;
  std::vector<std::string> args;
  // The credential file's content, when the variable names such a file.
  std::optional<std::string> file;
  // Otherwise the variable's value, taken as it is; unset when neither is given.
  std::optional<std::string> variable;
  // Both streams are compared whole, so the closing line feed belongs to the expected text, and an
  // empty string means that nothing at all may be written.
  std::string out;
  std::string err;
  int status;
};

// Takes the token without its line end and adds the one line feed the program must print after it.
ContractCase success(const char* name, std::string file, std::string token) {
  return {name, {"token"}, std::move(file), std::nullopt, std::move(token) + "\n", "", 0};
}

// A command line at fault, beside a valid file.
ContractCase usage(const char* name, std::vector<std::string> args) {
  // The file would give a token if it were read, so the arguments alone can be the cause of the
  // failure.
  return {name, std::move(args), kCommented, std::nullopt, "", failure_line(kUsage), 1};
}

// A command line at fault, with the variable unset as well.
ContractCase usage_variable_unset(const char* name, std::vector<std::string> args) {
  // With two faults present, expecting the usage text pins the order: arguments are judged before
  // the variable is looked at.
  return {name, std::move(args), std::nullopt, std::nullopt, "", failure_line(kUsage), 1};
}

// `std::nullopt` leaves the variable unset while `""` sets it to nothing; the two get different
// messages, "unavailable" and "invalid", so they must not be merged.
ContractCase bad_variable(const char* name, std::optional<std::string> value,
                          const std::string& message) {
  return {name, {"token"}, std::nullopt, std::move(value), "", failure_line(message), 1};
}

ContractCase bad_file(const char* name, std::string file, const std::string& message) {
  return {name, {"token"}, std::move(file), std::nullopt, "", failure_line(message), 1};
}

// Rows are listed and reported by name, not by their bytes.
void PrintTo(const ContractCase& c, std::ostream* out) { *out << c.name; }

class ContractTest : public ::testing::TestWithParam<ContractCase> {};

TEST_P(ContractTest, Runs) {
  const ContractCase& c = GetParam();
  const ScratchDir dir;
  Launch launch;
  launch.args = c.args;
  // Stays empty unless the row has a file; the leak check at the end relies on that.
  std::string path;
  // Tests whether a file was given, not whether it has content: the `EmptyFile` row holds `""` and
  // must still be written and named.
  if (c.file) {
    path = dir.write("credentials.env", *c.file);
    launch.credential_file = path;
  }
  if (c.variable) {
    launch.credential_file = c.variable;
  }
  const Outcome outcome = run_program(launch);
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.signal, 0);
  if (c.status != 0) {
    // The expected text itself is covered by this check: a row whose `err` quoted the token would
    // pass the comparison above and fail here.
    EXPECT_EQ(outcome.err.find(kToken), std::string::npos);
    // Searching for an empty string finds it at position 0, so without this guard each failing row
    // that has no file would be reported as a leak.
    if (!path.empty()) {
      EXPECT_EQ(outcome.err.find(path), std::string::npos);
    }
  }
}

std::string token_of_length(std::size_t length) { return std::string(length, 't'); }

// Several rows hold two faults to fix which one is reported. `InvalidUtf8AfterFault` starts with a
// malformed line, yet the bad byte at the end wins, so the encoding of the whole file is judged
// before its lines. `EmptyFile` lacks both fields and names the URL first. `NulInValue` gives its
// length, 15 bytes for `OPENAI_API_KEY=` plus 4, because a plain literal would stop at the NUL.
const ContractCase kContractCases[] = {
    success("Token", kCommented, kToken),
    success("TokenOf255Bytes", kUrlLine + "OPENAI_API_KEY=" + token_of_length(255),
            token_of_length(255)),
    success("TokenOf4096Bytes", kUrlLine + "OPENAI_API_KEY=" + token_of_length(4096),
            token_of_length(4096)),
    success("FieldsInEitherOrder", kKeyLine + "\n# between\n" + kUrlLine, kToken),
    success("CrLfFileGivesBareLineFeed", "OPENAI_BASE_URL=u\r\nOPENAI_API_KEY=" + kToken + "\r\n",
            kToken),
    success("ValueKeptVerbatim", kUrlLine + "OPENAI_API_KEY= \"a=b\" #c\n", " \"a=b\" #c"),
    success("NonAsciiToken", kUrlLine + "OPENAI_API_KEY=cl\xC3\xA9-\xF0\x9F\x94\x91\n",
            "cl\xC3\xA9-\xF0\x9F\x94\x91"),

    usage("NoArguments", {}),
    usage_variable_unset("NoArgumentsVariableUnset", {}),
    usage("UpperCase", {"TOKEN"}),
    usage("TrailingSpace", {"token "}),
    usage("Abbreviated", {"tok"}),
    usage("EmptyArgument", {""}),
    usage("TwoTokens", {"token", "token"}),
    usage("TokenThenEmpty", {"token", ""}),
    usage("TokenThenOption", {"token", "--verbose"}),
    usage("Help", {"--help"}),
    usage("ShortHelp", {"-h"}),
    usage("Version", {"--version"}),
    usage("NotUtf8Argument", {"\xFF\xFE"}),
    usage("OtherThenToken", {"help", "token"}),
    usage_variable_unset("UsageBeforeMissingVariable", {"x"}),

    bad_variable("VariableUnset", std::nullopt, "credential path is unavailable"),
    bad_variable("VariableEmpty", "", "credential path is invalid"),
    bad_variable("VariableSpace", " ", "credential is unavailable"),
    bad_variable("MissingFile", "/nonexistent/credentials.env", "credential is unavailable"),
    bad_variable("Directory", "/", "credential is unavailable"),
    bad_variable("NotUtf8Path", "/nonexistent/\xFF", "credential is unavailable"),
    bad_file("InvalidUtf8InComment", "# \xC0\xAF\n" + kCommented, "credential is unavailable"),
    bad_file("InvalidUtf8AfterFault", "junk\n" + kCommented + "# \xFF\n",
             "credential is unavailable"),

    bad_file("Malformed", kCommented + "just words\n", "credential file is malformed"),
    bad_file("EmptyValue", kUrlLine + "OPENAI_API_KEY=\n", "credential file is malformed"),
    bad_file("LastLineEndsInCr", kUrlLine + "OPENAI_API_KEY=" + kToken + "\r",
             "credential file is malformed"),
    bad_file("NulInValue", kUrlLine + std::string("OPENAI_API_KEY=a\0b\n", 19),
             "credential file is malformed"),
    bad_file("Unexpected", kCommented + "OTHER=1\n",
             "credential file contains an unexpected field"),
    bad_file("ExportPrefix", kUrlLine + "export " + kKeyLine,
             "credential file contains an unexpected field"),
    bad_file("ByteOrderMark", "\xEF\xBB\xBF" + kUrlLine + kKeyLine,
             "credential file contains an unexpected field"),
    bad_file("Duplicate", kCommented + kKeyLine, "credential file contains a duplicate field"),
    bad_file("EmptyFile", "", "credential file is missing the provider base URL"),
    bad_file("NoUrl", kKeyLine, "credential file is missing the provider base URL"),
    bad_file("NoToken", kUrlLine, "credential file is missing the bearer token"),
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Rows, ContractTest, ::testing::ValuesIn(kContractCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Contract, RelativePathIsTakenFromTheWorkingDirectory) {
  const ScratchDir dir;
  dir.write("credentials.env", kCommented);
  Launch launch;
  launch.args = {"token"};
  // The variable below holds a bare file name, which can be found only if the program resolves it
  // against this folder.
  launch.working_directory = dir.path();
  launch.credential_file = "credentials.env";
  Outcome outcome = run_program(launch);
  EXPECT_EQ(outcome.out, kToken + "\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);

  // The working directory is kept from the first run, so only the missing file differs.
  launch.credential_file = "no-such-relative-file.env";
  outcome = run_program(launch);
  EXPECT_EQ(outcome.err, failure_line("credential is unavailable"));
  EXPECT_EQ(outcome.status, 1);
}

// The prefix and the usage text are the program's own, whatever file it runs from and whatever
// name it is given.
TEST(Contract, MessagesKeepTheirFixedNameUnderAnyProgramName) {
  const ScratchDir dir;
  const std::string copy = dir.path() + "/other-helper";
  dir.write("other-helper", read_file(program_under_test()));
  // Writing the bytes does not carry over the permission to execute, so the copy could not be
  // launched without this.
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  // The names are the copy's real path, an unrelated word and a byte that is not UTF-8. No
  // arguments are set, so each run ends in the usage failure, which shows both the prefix and the
  // usage text.
  for (const std::string& name : {copy, std::string("whatever"), std::string("\xFF")}) {
    Launch launch;
    launch.program = copy;
    launch.name = name;
    const Outcome outcome = run_program(launch);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, failure_line(kUsage)) << name;
    EXPECT_EQ(outcome.status, 1);
  }
}

}  // namespace
}  // namespace vod::testing
