// The command table: the four-line command list names exactly the first
// nineteen keywords, the keywords added after them can never take a line
// from one of those (nor from each other), and every row can be told by HELP.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/commands.h"
#include "tools/text.h"

namespace pram {
namespace {

constexpr std::size_t kListedCommands = 19;

std::set<std::string> KeywordsOfTheList() {
  std::set<std::string> words;
  for (const std::string_view line : CommandListLines().subspan(1)) {
    std::string_view rest = line;
    while (!rest.empty()) {
      const std::size_t bar = rest.find('|');
      const std::string_view word = TrimBlanks(rest.substr(0, bar));
      if (!word.empty()) words.insert(std::string(word));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  return words;
}

TEST(CommandTable, TheCommandListNamesTheNineteenKeywords) {
  ASSERT_EQ(CommandListLines().front(), "Commands:");
  std::set<std::string> table = {"<NUMBER>"};
  const auto rows = CommandTable();
  ASSERT_GE(rows.size(), kListedCommands);
  for (std::size_t i = 0; i < kListedCommands; ++i) table.insert(std::string(rows[i].keyword));
  EXPECT_EQ(KeywordsOfTheList(), table);
}

TEST(CommandTable, AddedKeywordsBeginWithNoOtherKeyword) {
  const auto rows = CommandTable();
  for (std::size_t i = kListedCommands; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (i == j) continue;
      EXPECT_FALSE(rows[i].keyword.starts_with(rows[j].keyword)) << rows[i].keyword << " / " << rows[j].keyword;
      EXPECT_FALSE(rows[j].keyword.starts_with(rows[i].keyword)) << rows[j].keyword << " / " << rows[i].keyword;
    }
  }
}

// Every row has its line for the list and its forms, which begin with the
// keyword; a syntax message shows the keyword's own form. An added command
// takes its argument text from the second character after the keyword, as
// the old ones do.
TEST(CommandTable, EveryRowCanBeToldByHelp) {
  const auto rows = CommandTable();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Command& row = rows[i];
    SCOPED_TRACE(std::string(row.keyword));
    EXPECT_FALSE(row.summary.empty());
    EXPECT_TRUE(row.details.starts_with(row.keyword));
    EXPECT_TRUE(row.details.ends_with('\n'));
    if (!row.syntax.empty()) {
      EXPECT_TRUE(row.syntax.starts_with(row.keyword));
      EXPECT_TRUE(row.syntax.ends_with('.'));
    }
    if (i >= kListedCommands && row.column != 0) {
      EXPECT_EQ(row.column, row.keyword.size() + 2);
    }
  }
}

}  // namespace
}  // namespace pram
