// pram-lab's command line: the options as parsed, and the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "debug/access_model.h"
#include "lab/fit.h"
#include "lab/grade.h"
#include "lab/headless_run.h"
#include "lab/report.h"

namespace pram {

struct FitRequest {
  Figure figure;
  std::optional<Form> form;  // none: auto
};

struct LabOptions {
  std::vector<std::string> programs;
  bool several = false;  // the programs were given before --
  std::vector<std::string> data;
  int jobs = 0;
  uint64_t step_limit = kDefaultStepLimit;
  std::optional<double> timeout;  // seconds of wall-clock time per run
  std::optional<std::string> keys;
  bool n_from_name = false;
  std::optional<std::string> csv;
  std::optional<std::string> svg;
  std::optional<std::string> png;
  std::optional<std::string> junit;
  std::optional<std::string> json;
  PlotAxes axes;
  PlotFigures plot;
  std::vector<FitRequest> fits;
  std::vector<GrowthBound> bounds;  // --bound FIGURE:FORM
  std::optional<std::string> expect;
  Comparison comparison = Comparison::Lines;
  double points = 1;  // per passed data file and per bound held
  AccessModel model = AccessModel::Off;
  std::optional<uint32_t> seeds;
  bool utf8 = false;  // --utf8: the runs' output in the report in UTF-8, not code page 437

  // Every file the options name for writing, with the option that names it.
  std::vector<std::pair<std::string, std::string>> Outputs() const;
};

struct LabUsageError {
  std::string message;
};

// The arguments without the program name; a LabUsageError names the first
// fault. help and version are set when asked for (the rest is then not
// checked).
std::variant<LabOptions, LabUsageError> ParseLabOptions(const std::vector<std::string>& arguments,
                                                        bool& help, bool& version);

// What pram-lab --help writes.
std::string_view LabUsageText();

}  // namespace pram
