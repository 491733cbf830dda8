// Numbers a test takes from the environment, for longer runs by hand.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace pram {

// The variable's value as a decimal number; fallback when it is not set.
// A value that is not a number stops the test run with a message.
inline uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || *text == '-') {
    throw std::invalid_argument(std::string(name) + " is not a number: " + text);
  }
  return value;
}

}  // namespace pram
