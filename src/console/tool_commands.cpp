// ASS and PROGRAM: the console's side of the line assembler and the listing.
#include "console/command_groups.h"
#include "tools/assembler.h"
#include "tools/listing.h"
#include "format/number_syntax.h"

namespace pram {

void AssembleLines(Session& session, const Arguments& arguments) {
  const auto address = ParseNumber(arguments.text);
  if (!address) {
    WriteSyntaxError(session, arguments);
    return;
  }
  const Word start = Unsigned16(*address);
  const Word end = Assemble(session.terminal, session.machine, start);
  session.debugger.source_map.Drop(start, end - start);  // typed words have no source line
}

// An address that is no number lists from 0; a count that is no number
// lists one item and then says how the command is written.
void ListCode(Session& session, const Arguments& arguments) {
  const auto [address_text, count_text] = SplitAtComma(arguments.text);
  const auto address = ParseNumber(address_text);
  const auto count = ParseNumber(count_text);
  ListProgram(session.terminal, session.machine.code, address ? Unsigned16(*address) : 0,
              count ? Unsigned16(*count) : 1);
  if (!count) WriteSyntaxError(session, arguments);
}

}  // namespace pram
