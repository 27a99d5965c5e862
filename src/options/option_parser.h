// The command-line option parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "io/stream.h"

namespace options {

// How a parse ended.
struct ParseResult {
  enum class Kind { kSuccess, kHelp, kFailure };
  Kind kind = Kind::kSuccess;
  std::string message;  // for kFailure: the diagnostic, without a newline
};

// Whether the values of a text option are secrets, as a webhook URL is: a diagnostic shows
// at most the scheme, host and port of one.
enum class Secrecy { kPlain, kSecret };

// Reads options from the front of an argument list into the caller's fields, in one or
// two dash forms, with "=" or the next word as the value, and stops at the first word
// that is not an option or after "--". Failures are returned, never the end of the
// process; a diagnostic shows of a word only what shownValue keeps. Memory running out
// throws std::bad_alloc.
class OptionParser {
 public:
  // The stream that diagnostics are written to.
  void SetOutput(io::Output* output) { output_ = output; }
  // Called on a help request and on every failure.
  void SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }

  // Each registration stores the default into the field at once. Several names may
  // refer to one field.
  void Bool(bool* field, const std::string& name, bool value);
  void String(std::string* field, const std::string& name, const std::string& value,
              Secrecy secrecy = Secrecy::kPlain);
  void Int64(std::int64_t* field, const std::string& name, std::int64_t value);

  // A text from elsewhere, such as a URL from the environment, that diagnostics show as
  // they show a secret option's value.
  void Hide(std::string secret) { hidden_.push_back(std::move(secret)); }

  // Reads options from the front of `words` until the first word that is not one. A
  // failure has already been written to the output, followed by a call of the usage hook.
  ParseResult Parse(std::span<const std::string> words);

  // The words left when parsing stopped.
  const std::vector<std::string>& Remaining() const { return remaining_; }

  // Where a value of a secret option stood in the words of the last parse: the word's
  // index and the value's first byte in it (after "=", or 0 for a value that is the next
  // word).
  struct ValueAt {
    std::size_t word;
    std::size_t offset;
  };
  // Every value given to a secret option in the last parse, in order.
  const std::vector<ValueAt>& SecretValues() const { return secretValues_; }

 private:
  using Field = std::variant<bool*, std::string*, std::int64_t*>;
  struct Option {
    Field field;
    Secrecy secrecy = Secrecy::kPlain;
  };

  // Writes `message` and a newline, calls the usage hook and returns the failure.
  ParseResult fail(std::string message);

  io::Output* output_ = nullptr;
  std::function<void()> usage_;
  std::map<std::string, Option, std::less<>> options_;
  std::vector<std::string> hidden_;
  std::vector<ValueAt> secretValues_;
  std::vector<std::string> remaining_;
};

}  // namespace options
