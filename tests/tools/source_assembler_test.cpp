// The source assembler: the words it lays out, its labels and operand
// forms, every error it reports, and the pram-asm command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "console/code_file.h"
#include "format/source_map_file.h"
#include "platform/host_files.h"
#include "machine/instruction_table.h"
#include "platform/scripted_terminal.h"
#include "support/run_binary.h"
#include "tools/listing.h"
#include "tools/source_assembler.h"

namespace pram {
namespace {

namespace fs = std::filesystem;

// Takes int64_t so that a negative number and a packed character word can stand in one list;
// AsWord turns each into the machine's word, which is how a distance such as -7 is compared with
// code.
std::vector<Word> Words(std::initializer_list<int64_t> values) {
  std::vector<Word> words;
  for (int64_t v : values) words.push_back(AsWord(v));
  return words;
}

// Reports errors through ADD_FAILURE, which does not stop the test, and returns the code all the
// same, so a failing test shows the messages next to the words that differ.
std::vector<Word> CodeOf(std::string_view source) {
  const AssembledProgram program = AssembleSource(source);
  for (const SourceError& error : program.errors) {
    ADD_FAILURE() << FormatError("source", error);
  }
  return program.code;
}

// Distances count from the first word of the jump itself. PROGRAM fills words 0 to 4, so loop is
// 5; CONSTANT and INDEX fill 5 to 11, so main is 12, and NOTDO loop there gives 5 - 12 = -7.
// PROCCALL stands at 24, hence 0 - 24 = -24 for start. A label with no instruction after it, like
// end, adds no word.
TEST(SourceAssembler, LaysOutWordsWithLabelsCommentsAndOperandForms) {
  const char* source =
      "; a comment line\n"
      "start:  program 1, 1, 0, main   ; forward: 12 - 0\n"
      "\n"
      "loop:\n"
      "        Constant\t-5\n"
      "        INDEX 0,9 , 1   @\n"
      "main:   NOTDO loop              ; backward: 5 - 12\n"
      "        CONSTANT $1F\n"
      "        CONSTANT -2147483648\n"
      "        CONSTANT 'Hi'\n"
      "        CONSTANT '\\r\\n\\'\\\\'\n"
      "a: b:   GOTO a                  ; two labels, one address\n"
      "        PROCCALL 2, start\n"
      "end:\n";
  EXPECT_EQ(CodeOf(source),
            Words({48, 1, 1, 0, 12,  //
                   5, -5,           //
                   26, 0, 9, 1, 6,  //
                   38, -7,          //
                   5, 31,           //
                   5, INT32_MIN,    //
                   5, 'H' | ('i' << 8), 5, 13 | (10 << 8) | ('\'' << 16) | ('\\' << 24),
                   23, 0,  //
                   46, 2, -24}));
}

TEST(SourceAssembler, WindowsLineEndsAndAMissingFinalLineEndChangeNothing) {
  EXPECT_EQ(CodeOf("x: GOTO x\r\nADD\r\n"), CodeOf("x: GOTO x\nADD"));
  // Blank lines and comment lines are no instructions: four lines, two counted.
  EXPECT_EQ(AssembleSource("ADD\n\n; only a comment\nSUBTRACT").instruction_count, 2);
}

// LF, CR LF and a CR alone each end a line: the same words, the same lines
// in the map and in the errors.
TEST(SourceAssembler, EveryLineEndEndsALine) {
  const std::string lines[] = {"; hello", "x: PROGRAM 0, 1, 0, go", "", "go: CONSTANT 'hi'", "WRITEINT", "GOTO y"};
  std::vector<AssembledProgram> programs;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string source;
    for (const std::string& line : lines) source += line + end;
    programs.push_back(AssembleSource(source));
    ASSERT_EQ(programs.back().errors.size(), 1u) << end;
    EXPECT_EQ(FormatError("a", programs.back().errors[0]), "a:6:6: error: undefined label 'y'");
    programs.back().errors.clear();
    // PROGRAM, CONSTANT, WRITEINT and GOTO; the GOTO counts although its label is undefined.
    EXPECT_EQ(programs.back().instruction_count, 4);
  }
  for (const AssembledProgram& p : programs) {
    EXPECT_EQ(p.code, programs[0].code);
    EXPECT_EQ(SourceMapText(p.map), SourceMapText(programs[0].map));
  }
}

// Each instruction with a jump distance takes a label in exactly that
// operand. The instruction stands at address 6 and the label 6 words after
// its end, so the distance is its length plus 6.
TEST(SourceAssembler, EveryJumpOperandTakesALabel) {
  // The words are the whole instruction, opcode first, so operands before the distance are checked
  // to stay as written.
  struct Case { const char* line; std::vector<Word> words; };
  const Case cases[] = {
      {"DO t", Words({10, 8})},            {"NOTDO t", Words({38, 8})},
      {"GOTO t", Words({23, 8})},          {"GOIFZERO t", Words({22, 8})},
      {"GOIFNOZERO t", Words({21, 8})},    {"PATTERN t", Words({44, 8})},
      {"NESTEDPATTERN t", Words({34, 8})}, {"GLOBALCALL t", Words({18, 8})},
      {"PROCCALL 1, t", Words({46, 1, 9})}, {"PROCEDURE 3, t", Words({47, 3, 9})},
      {"PROGRAM 1, 2, 3, t", Words({48, 1, 2, 3, 11})},
  };
  // Three CONSTANTs of two words each come before the jump and three after it. For GOTO, t is at 6
  // + 2 + 6 = 14 and the operand must be 14 - 6 = 8; at address 0 a distance and an absolute
  // address would look the same.
  for (const Case& c : cases) {
    const std::string source = std::string("CONSTANT 0\nCONSTANT 0\nCONSTANT 0\n") + c.line +
                               "\nCONSTANT 0\nCONSTANT 0\nCONSTANT 0\nt: ADD\n";
    const std::vector<Word> code = CodeOf(source);
    // The 7 words after the jump are three CONSTANTs and the ADD at t. This must stop the test on
    // a wrong size, since the iterators below would otherwise run past the end of the code.
    ASSERT_EQ(code.size(), 6 + c.words.size() + 7) << c.line;
    EXPECT_EQ(std::vector<Word>(code.begin() + 6, code.begin() + 6 + static_cast<long>(c.words.size())),
              c.words)
        << c.line;
  }
}

// Line and column count from 1. The message is the bare text, without the file name and position
// that FormatError puts in front.
struct ErrorCase {
  const char* source;
  int line;
  int column;
  const char* message;
};

TEST(SourceAssembler, ReportsEachKindOfError) {
  // The column tells which part is blamed. Too few operands point at the mnemonic, too many at the
  // first one given to ADD. A missing operand points at the comma it should precede, or just
  // behind a final comma: in "VARIABLE 1," the comma is column 11, so the error is at 12. A bad
  // escape points at its backslash, other quote errors at the opening quote.
  const ErrorCase cases[] = {
      {"FOO 1", 1, 1, "unknown mnemonic 'FOO'"},
      {"constnat 1", 1, 1, "unknown mnemonic 'constnat'; did you mean CONSTANT?"},
      {"  ADD 1", 1, 7, "ADD takes no operands, 1 given"},
      {"VARIABLE 1", 1, 1, "VARIABLE takes 2 operands, 1 given"},
      {"CONSTANT", 1, 1, "CONSTANT takes 1 operand, 0 given"},
      {"CONSTANT 12x", 1, 10, "bad number '12x'"},
      {"CONSTANT 2147483648", 1, 10, "bad number '2147483648'"},
      {"CONSTANT -2147483649", 1, 10, "bad number '-2147483649'"},
      {"CONSTANT $", 1, 10, "bad number '$'"},
      {"CONSTANT #3", 1, 10, "bad operand '#3'"},
      {"CONSTANT a-b", 1, 10, "bad operand 'a-b'"},
      {"GOTO nowhere", 1, 6, "undefined label 'nowhere'"},
      {"x: ADD\n  x: ADD", 2, 3, "duplicate label 'x' (first defined on line 1)"},
      {"x: CONSTANT x", 1, 13, "label 'x' given as operand 1 of CONSTANT, which is no jump distance"},
      {"x: PROCCALL x, 3", 1, 13, "label 'x' given as operand 1 of PROCCALL, which is no jump distance"},
      {"VARIABLE 1,", 1, 12, "missing operand after ','"},
      {"VARIABLE ,1", 1, 10, "missing operand before ','"},
      {"VARIABLE 1,,2", 1, 12, "missing operand before ','"},
      {"CONSTANT 'abcde'", 1, 10, "characters in quotes must be 1 to 4, not 5"},
      {"CONSTANT ''", 1, 10, "characters in quotes must be 1 to 4, not 0"},
      {"CONSTANT 'ab", 1, 10, "missing ' at the end of the characters"},
      {"CONSTANT '\\q'", 1, 11, "unknown escape '\\q'"},
      {"1: ADD", 1, 1, "expected a label or a mnemonic, found '1'"},
      {"x: : ADD", 1, 4, "expected a label or a mnemonic, found ':'"},
  };
  for (const ErrorCase& c : cases) {
    const AssembledProgram program = AssembleSource(c.source);
    // One mistake must give one error: "VARIABLE 1," also has too few operands, but the missing
    // operand alone is reported. The check also guards errors[0] below.
    ASSERT_EQ(program.errors.size(), 1u) << c.source;
    EXPECT_EQ(program.errors[0].line, c.line) << c.source;
    EXPECT_EQ(program.errors[0].column, c.column) << c.source;
    EXPECT_EQ(program.errors[0].message, c.message) << c.source;
  }
}

TEST(SourceAssembler, ReportsEveryErrorOfAFileInLineOrder) {
  // The undefined label of line 1 is found in the second pass, after the
  // first pass found the others; the report still comes in line order. A
  // line with an error keeps its words, so line 5's label stays at 8.
  const AssembledProgram program = AssembleSource(
      "GOTO later\n"
      "ADD 1, 2\n"
      "FOO\n"
      "CONSTANT x\n"
      "back: GOTO back\n"
      "GOTO missing ; twice\n");
  std::vector<std::string> texts;
  for (const SourceError& error : program.errors) texts.push_back(FormatError("p.pasm", error));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "p.pasm:1:6: error: undefined label 'later'",
                       "p.pasm:2:5: error: ADD takes no operands, 2 given",
                       "p.pasm:3:1: error: unknown mnemonic 'FOO'",
                       "p.pasm:4:10: error: label 'x' given as operand 1 of CONSTANT, which is no "
                       "jump distance",
                       "p.pasm:6:6: error: undefined label 'missing'",
                   }));
}

TEST(SourceAssembler, ProgramMustEndByTheLoadLimit) {
  // ADD is one word and CONSTANT two, so 8188 ADDs and a CONSTANT end exactly at 8190, the last
  // end allowed.
  std::string fits;
  for (int i = 0; i < 8188; ++i) fits += "ADD\n";
  const AssembledProgram full = AssembleSource(fits + "CONSTANT 1\n");  // ends at 8190
  EXPECT_TRUE(full.errors.empty());
  EXPECT_EQ(full.code.size(), 8190u);

  // The extra ADD moves the CONSTANT to words 8189 and 8190, so it ends at 8191. The ADD behind it
  // lies past the limit too but must add no second error.
  const AssembledProgram over = AssembleSource(fits + "ADD\nCONSTANT 1\nADD\n");
  ASSERT_EQ(over.errors.size(), 1u);  // reported once, at the first word too many
  // A source line, not an address: 8188 + 1 lines come before the CONSTANT. It equals the limit by
  // coincidence.
  EXPECT_EQ(over.errors[0].line, 8190);
  EXPECT_EQ(over.errors[0].message,
            "program too long: code must end by address 8190 to load, this instruction ends at "
            "8191");
}

// A final .pasm is replaced, and a name without an extension gets .eje added. A dot in a folder's
// name or at the start of the file name begins no extension, so dir.v2/sum and .hidden keep theirs
// whole.
TEST(SourceAssembler, OutputNames) {
  EXPECT_EQ(DefaultOutputName("sum.pasm"), "sum.eje");
  EXPECT_EQ(DefaultOutputName("sum"), "sum.eje");
  EXPECT_EQ(DefaultOutputName("dir.v2/sum"), "dir.v2/sum.eje");
  EXPECT_EQ(DefaultOutputName("a/b.c.pasm"), "a/b.c.eje");
  EXPECT_EQ(DefaultOutputName(".hidden"), ".hidden.eje");
}

// The command line, run in-process on files in a fresh folder.
class SourceAssemblerCommand : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing::MakeTemporaryFolder(); }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  // Empties both streams first, so after a call out_ and err_ hold the text of that run alone and
  // can be compared whole. Returns the exit status: 0 for success, 1 for a failed assembly, 2 for
  // wrong usage.
  int Run(const std::vector<std::string>& arguments) {
    out_.str("");
    err_.str("");
    return RunSourceAssembler(arguments, out_, err_);
  }

  std::string folder_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(SourceAssemblerCommand, WritesTheCodeAsSaveDoes) {
  const std::string source = "main: PROGRAM 0, 1, 0, go\ngo: CONSTANT -7\nWRITEINT\nENDPROG\n";
  testing::WriteFileBytes(Path("p.pasm"), source);
  ASSERT_EQ(Run({Path("p.pasm")}), 0) << err_.str();
  const std::vector<Word> code = AssembleSource(source).code;
  EXPECT_EQ(testing::ReadFileBytes(Path("p.eje")), "48 0 1 0 5 5 -7 61 13 ");
  // CodeFileText takes the last address, not a count: nine words are addresses 0 to 8. The file
  // and this text must agree down to the blank after the last number.
  EXPECT_EQ(testing::ReadFileBytes(Path("p.eje")),
            CodeFileText(code, 0, static_cast<int32_t>(code.size()) - 1));
  EXPECT_EQ(out_.str(), "");

  ASSERT_EQ(Run({"-o", Path("other.eje"), Path("p.pasm")}), 0);
  EXPECT_EQ(testing::ReadFileBytes(Path("other.eje")), "48 0 1 0 5 5 -7 61 13 ");
}

// The map beside the code names the source from the map's folder, the line
// of every instruction and every label's address.
TEST_F(SourceAssemblerCommand, WritesTheMapBesideTheCode) {
  testing::WriteFileBytes(Path("p.pasm"), "; a comment\nPROGRAM 0, 1, 0, go\n\ngo: CONSTANT -7\nend:\n  ENDPROG\n");
  ASSERT_EQ(Run({Path("p.pasm")}), 0) << err_.str();
  EXPECT_EQ(testing::ReadFileBytes(Path("p.map")),
            "pram-map 1\nsource p.pasm\ncode 8 f3e6d87b\nline 0 2\nline 5 4\nline 7 6\nlabel go 5\nlabel end 7\n");
  // The folder has to exist first, as pram-asm does not create one for its output.
  fs::create_directory(Path("out"));
  ASSERT_EQ(Run({"-o", Path("out/q.eje"), Path("p.pasm")}), 0) << err_.str();
  // The first 28 characters are the two lines compared, 11 and 17 long with their line ends. The
  // source is named from out/, hence the "../".
  EXPECT_EQ(testing::ReadFileBytes(Path("out/q.map")).substr(0, 28), "pram-map 1\nsource ../p.pasm\n");
}

TEST_F(SourceAssemblerCommand, ListingIsWhatProgramWouldList) {
  const std::string source = "PROGRAM 0, 1, 0, go\ngo: INDEX 1, 10, 1, 12\nENDPROG\n";
  testing::WriteFileBytes(Path("p.pasm"), source);
  ASSERT_EQ(Run({"--list", Path("p.pasm")}), 0);
  std::vector<Word> memory(kMemoryWords, 0);
  const AssembledProgram program = AssembleSource(source);
  std::copy(program.code.begin(), program.code.end(), memory.begin());
  ScriptedTerminal terminal("");
  // Lists 3 instructions from address 0, the whole program, so the zero words behind it do not
  // appear.
  ListProgram(terminal, memory, 0, 3);
  EXPECT_EQ(out_.str(), terminal.Output());
  // The raw words fill 21 columns; the mnemonic starts in column 36.
  const std::string index_line =
      "     5: 26 1 10 1 12 " + std::string(14, ' ') + "INDEX 1 10 1 12 \r\n";
  EXPECT_NE(out_.str().find(index_line), std::string::npos)
      << out_.str();
}

TEST_F(SourceAssemblerCommand, ErrorsWriteNoFileAndFail) {
  testing::WriteFileBytes(Path("bad.pasm"), "ADD 1\nGOTO nowhere\n");
  EXPECT_EQ(Run({Path("bad.pasm")}), 1);
  EXPECT_FALSE(fs::exists(Path("bad.eje")));
  EXPECT_EQ(err_.str(), Path("bad.pasm") + ":1:5: error: ADD takes no operands, 1 given\n" +
                            Path("bad.pasm") + ":2:6: error: undefined label 'nowhere'\n" +
                            "2 errors; no code written\n");

  EXPECT_EQ(Run({Path("missing.pasm")}), 1);
  EXPECT_EQ(err_.str(), "pram-asm: error: cannot read '" + Path("missing.pasm") + "': no such file or directory\n");
  EXPECT_FALSE(fs::exists(Path("missing.eje")));

  // This source is correct, so the run gets as far as writing and fails there.
  testing::WriteFileBytes(Path("ok.pasm"), "ADD\n");
  EXPECT_EQ(Run({"-o", Path("no-such-folder/x.eje"), Path("ok.pasm")}), 1);
  EXPECT_EQ(err_.str(), "pram-asm: error: cannot write '" + Path("no-such-folder/x.eje") + "': no such file or directory\n");
}

// A source that is no regular file, too large or unreadable is refused with
// its reason, and the old code file stays as it was.
TEST_F(SourceAssemblerCommand, ASourceThatCannotBeReadWritesNothing) {
  fs::create_directory(Path("dir.pasm"));
  // Nobody writes into this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(Path("fifo.pasm").c_str(), 0600), 0);
  testing::WriteFileBytes(Path("big.pasm"), "");
  // Grows the empty file to one byte past the limit, the smallest size that must be refused,
  // without writing that much here.
  fs::resize_file(Path("big.pasm"), kReadLimit + 1);
  // On Linux /proc/self/mem passes for a regular file, but reading it from offset 0 fails because
  // nothing is mapped there; it stands for an error that shows up only during the read.
  const std::pair<std::string, std::string> cases[] = {
      {Path("dir.pasm"), "not a regular file"},
      {Path("fifo.pasm"), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {Path("big.pasm"), "larger than 64 MiB, the limit for a file read whole"},
      {"/proc/self/mem", "a read error"},
  };
  testing::WriteFileBytes(Path("old.eje"), "23 0 ");
  for (const auto& [source, reason] : cases) {
    // /dev/zero and /proc are not found on every system; a source that is absent would give
    // another message.
    if (!fs::exists(source)) continue;
    EXPECT_EQ(Run({"-o", Path("old.eje"), source}), 1);
    EXPECT_EQ(err_.str(), "pram-asm: error: cannot read '" + source + "': " + reason + "\n");
    EXPECT_EQ(testing::ReadFileBytes(Path("old.eje")), "23 0 ");
  }
}

TEST_F(SourceAssemblerCommand, UsageErrorsAndHelp) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(out_.str().rfind("usage: pram-asm", 0), 0u);
  // In order: no source, an unknown option, two sources, -o without a name, and an output that is
  // the source itself, which would be overwritten.
  const std::vector<std::string> wrong[] = {
      {}, {"-x", "a.pasm"}, {"a.pasm", "b.pasm"}, {"a.pasm", "-o"}, {"-o", "a.eje", "a.eje"}};
  for (const auto& arguments : wrong) {
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_EQ(err_.str().rfind("pram-asm: error: ", 0), 0u) << err_.str();
  }
  // After --, a name that begins with - is the source (as pram takes it).
  EXPECT_EQ(Run({"--", "a.pasm", "b.pasm"}), 2);
  testing::WriteFileBytes(Path("-x.pasm"), "ADD\n");
  // The argument itself must begin with "-", which a path through the folder does not, so the test
  // has to run inside the folder. The current folder belongs to the whole process and is set back
  // before TearDown removes this one; the run is checked with EXPECT so that a failure still gets
  // there.
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  EXPECT_EQ(Run({"-o", Path("x.eje"), "--", "-x.pasm"}), 0) << err_.str();
  fs::current_path(before);
  EXPECT_EQ(testing::ReadFileBytes(Path("x.eje")), "1 ");
}

TEST(SourceAssemblerBinary, ExitStatusAndOutputFile) {
  const std::string binary = PRAM_ASM_BINARY;
  ASSERT_FALSE(binary.empty());
  const std::string folder = testing::MakeTemporaryFolder();
  testing::WriteFileBytes(folder + "/good.pasm", "x: GOTO x\n");
  testing::WriteFileBytes(folder + "/bad.pasm", "GOTO y\n");
  EXPECT_EQ(testing::RunBinary(binary, {"good.pasm"}, "", folder).status, 0);
  EXPECT_EQ(testing::ReadFileBytes(folder + "/good.eje"), "23 0 ");
  EXPECT_EQ(testing::RunBinary(binary, {"bad.pasm"}, "", folder).status, 1);
  EXPECT_FALSE(fs::exists(folder + "/bad.eje"));
  // A write that fails (the code does not fit a 4-byte file) keeps the old
  // code and map.
  testing::WriteFileBytes(folder + "/good.pasm", "x: GOTO x\nADD\n");
  const std::string old_map = testing::ReadFileBytes(folder + "/good.map");
  // The new code, "23 0 1 ", needs 7 bytes and the limit is 4. Code and map must both stay old: a
  // new map beside old code would describe other words.
  EXPECT_EQ(testing::RunBinary(binary, {"good.pasm"}, "", folder, 4).status, 1);
  EXPECT_EQ(testing::ReadFileBytes(folder + "/good.eje"), "23 0 ");
  EXPECT_EQ(testing::ReadFileBytes(folder + "/good.map"), old_map);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram
