// The VS Code extension's grammars name the words the tools know: every
// reserved word of the compiler's lexer and every built-in function in the
// PAL grammar, every mnemonic
// of the instruction table in the assembly's, and no word besides. A word
// added to either table without the grammar fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "compiler/compiler.h"
#include "compiler/lexer.h"
#include "compiler/symbol_index.h"
#include "format/json.h"
#include "machine/instruction_table.h"
#include "platform/host_files.h"

namespace pram {
namespace {

const std::filesystem::path kSyntaxes = std::filesystem::path(PRAM_SOURCE_DIR) / "editors" / "vscode" / "syntaxes";

Json Grammar(const char* name) {
  std::string text;
  EXPECT_EQ(ReadWholeFile((kSyntaxes / name).string(), text), ReadStatus::Ok) << name;
  auto grammar = ParseJson(text);
  EXPECT_TRUE(grammar) << name;
  return grammar.value_or(Json::object());
}

// The words of the alternations "\b(?i:a|b|c)\b" in the grammar's patterns.
void CollectWords(const Json& value, std::set<std::string>& words) {
  if (value.is_object()) {
    if (const auto match = value.find("match"); match != value.end() && match->is_string()) {
      static const std::regex kAlternation(R"(\\b\(\?i:([A-Za-z|]+)\)\\b)");
      const std::string pattern = match->get<std::string>();
      for (std::sregex_iterator it(pattern.begin(), pattern.end(), kAlternation), end; it != end; ++it) {
        const std::string list = (*it)[1];
        std::size_t start = 0;
        for (std::size_t bar; (bar = list.find('|', start)) != std::string::npos; start = bar + 1) {
          words.insert(list.substr(start, bar - start));
        }
        words.insert(list.substr(start));
      }
    }
    for (const auto& item : value.items()) CollectWords(item.value(), words);
  } else if (value.is_array()) {
    for (const Json& item : value) CollectWords(item, words);
  }
}

TEST(EditorGrammars, PalNamesEveryReservedWord) {
  std::set<std::string> in_grammar;
  CollectWords(Grammar("pal.tmLanguage.json")["repository"]["keywords"], in_grammar);
  std::set<std::string> reserved;
  for (const std::string_view word : pal::ReservedWords()) reserved.emplace(word);
  EXPECT_EQ(in_grammar, reserved);
}

// The built-in functions as the compiler declares them (around every
// program), highlighted where they are called.
TEST(EditorGrammars, PalNamesEveryBuiltinFunction) {
  std::set<std::string> in_grammar;
  CollectWords(Grammar("pal.tmLanguage.json")["repository"]["builtins"], in_grammar);
  pal::SymbolIndex index;
  pal::CompileSource("program p;\nbegin\nend.\n", &index);
  std::set<std::string> builtins;
  for (const pal::IndexedSymbol& symbol : index.symbols) {
    if (symbol.builtin) builtins.insert(symbol.name);
  }
  EXPECT_FALSE(builtins.empty());
  EXPECT_EQ(in_grammar, builtins);
}

TEST(EditorGrammars, AssemblyNamesEveryMnemonic) {
  std::set<std::string> in_grammar;
  CollectWords(Grammar("pasm.tmLanguage.json")["repository"]["mnemonic"], in_grammar);
  std::set<std::string> mnemonics;
  for (int opcode = 0; opcode <= kHighestOpcode; ++opcode) mnemonics.emplace(Info(opcode).mnemonic);
  EXPECT_EQ(in_grammar, mnemonics);
}

}  // namespace
}  // namespace pram
