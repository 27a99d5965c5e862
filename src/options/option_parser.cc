#include "options/option_parser.h"

namespace options {

OptionParser::OptionParser(std::string name, FailureMode mode)
    : name_(std::move(name)), mode_(mode) {}

void OptionParser::add(const std::string& name, Kind kind, void* field, const std::string& usage) {
  options_[name] = Option{kind, field, usage};
}

void OptionParser::Bool(bool* field, const std::string& name, bool value,
                        const std::string& usage) {
  *field = value;
  add(name, Kind::kBool, field, usage);
}

void OptionParser::String(std::string* field, const std::string& name, const std::string& value,
                          const std::string& usage) {
  *field = value;
  add(name, Kind::kString, field, usage);
}

void OptionParser::Int64(std::int64_t* field, const std::string& name, std::int64_t value,
                         const std::string& usage) {
  *field = value;
  add(name, Kind::kInt64, field, usage);
}

ParseResult OptionParser::Parse(std::span<const std::string> words) {
  // Placeholder until the parser lands: everything is a remaining word.
  remaining_.assign(words.begin(), words.end());
  return ParseResult{ParseResult::Kind::kSuccess, {}};
}

}  // namespace options
