// The JUnit XML report, in the form CI report readers take: <testsuites>
// of <testsuite name tests failures errors> of <testcase classname name>,
// a failing case holding <failure message type>text</failure>.
#include <string_view>

#include "lab/report.h"
#include "platform/terminal.h"
#include "tools/xml_text.h"

namespace pram {

namespace {

// XML text in UTF-8: the runs write code page 437.
std::string XmlText(std::string_view text) {
  std::string utf8;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 128) {
      utf8.push_back(c);
    } else {
      utf8 += Cp437ToUtf8(byte);
    }
  }
  return XmlEscaped(utf8);
}

std::string Case(const std::string& program, const std::string& data,
                 const std::optional<std::string>& failure, const std::optional<std::string>& text) {
  std::string xml = "    <testcase classname=\"" + XmlText(program) + "\" name=\"" + XmlText(data) + "\"";
  if (!failure) return xml + "/>\n";
  return xml + ">\n      <failure message=\"" + XmlText(*failure) + "\" type=\"failure\">" +
         XmlText(text.value_or(*failure)) + "</failure>\n    </testcase>\n";
}

}  // namespace

std::string JunitXml(const std::vector<LabRow>& rows, const std::vector<std::string>& data) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"pram-lab\">\n";
  for (std::size_t r = 0; r < rows.size();) {
    const std::string& program = rows[r].program;
    std::string cases;
    std::size_t tests = 0;
    std::size_t failures = 0;
    if (rows[r].compile_error) {
      for (const std::string& file : data) cases += Case(program, file, "compile error", rows[r].detail);
      tests = failures = data.size();
      ++r;
    } else {
      for (; r < rows.size() && rows[r].program == program && !rows[r].compile_error; ++r) {
        cases += Case(program, rows[r].data, rows[r].difference, rows[r].detail);
        ++tests;
        failures += rows[r].difference.has_value();
      }
    }
    xml += "  <testsuite name=\"" + XmlText(program) + "\" tests=\"" + std::to_string(tests) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"0\">\n" + cases +
           "  </testsuite>\n";
  }
  return xml + "</testsuites>\n";
}

}  // namespace pram
