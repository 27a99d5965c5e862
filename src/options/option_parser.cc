#include "options/option_parser.h"

#include <optional>
#include <string_view>

#include "options/integer.h"
#include "options/shown.h"
#include "text/quote.h"
#include "text/trim.h"

namespace options {

namespace {

// The accepted spellings of a boolean value; nullopt for anything else.
std::optional<bool> parseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t)
      return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f)
      return false;
  }
  return std::nullopt;
}

}  // namespace

void OptionParser::Bool(bool* field, const std::string& name, bool value) {
  *field = value;
  options_.insert_or_assign(name, Option{field});
}

void OptionParser::String(std::string* field, const std::string& name, const std::string& value,
                          Secrecy secrecy) {
  *field = value;
  options_.insert_or_assign(name, Option{field, secrecy});
}

void OptionParser::Int64(std::int64_t* field, const std::string& name, std::int64_t value) {
  *field = value;
  options_.insert_or_assign(name, Option{field});
}

ParseResult OptionParser::fail(std::string message) {
  if (output_ != nullptr)
    output_->Write(text::Line({message}));
  if (usage_)
    usage_();
  return ParseResult{ParseResult::Kind::kFailure, std::move(message)};
}

ParseResult OptionParser::Parse(std::span<const std::string> words) {
  secretValues_.clear();
  remaining_.clear();
  // The hidden texts and the values of secret options given so far, trimmed as the run
  // uses a URL.
  std::vector<std::string_view> secrets;
  for (const std::string& secret : hidden_)
    secrets.push_back(text::Trim(secret));
  const auto shown = [&secrets](std::string_view s) { return shownValue(s, secrets); };
  std::size_t next = 0;
  const auto stop = [&](std::size_t from, ParseResult result) {
    remaining_.assign(words.begin() + static_cast<std::ptrdiff_t>(from), words.end());
    return result;
  };
  const ParseResult kSuccess{ParseResult::Kind::kSuccess, {}};

  while (next < words.size()) {
    const std::string& word = words[next];
    if (word.size() < 2 || word[0] != '-')
      return stop(next, kSuccess);
    std::size_t dashes = 1;
    if (word[1] == '-') {
      if (word.size() == 2)
        return stop(next + 1, kSuccess);
      dashes = 2;
    }
    std::string_view name = std::string_view(word).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return stop(next, fail("bad flag syntax: " + shown(word)));
    ++next;

    std::optional<std::string_view> value;
    ValueAt at{next - 1, 0};
    if (const std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      at.offset = dashes + eq + 1;
    }

    const auto found = options_.find(name);
    if (found == options_.end()) {
      if (name == "help" || name == "h") {
        if (usage_)
          usage_();
        return stop(next, ParseResult{ParseResult::Kind::kHelp, {}});
      }
      return stop(next, fail("flag provided but not defined: -" + shown(name)));
    }
    const Field& field = found->second.field;

    if (bool* const* flag = std::get_if<bool*>(&field)) {
      if (!value) {
        **flag = true;
      } else if (const std::optional<bool> b = parseBool(*value)) {
        **flag = *b;
      } else {
        return stop(next, fail("invalid boolean value " + text::Quote(shown(*value)) + " for -" +
                               std::string(name) + ": parse error"));
      }
    } else {
      if (!value) {
        if (next == words.size())
          return stop(next, fail("flag needs an argument: -" + std::string(name)));
        at = ValueAt{next, 0};
        value = words[next++];
      }
      if (std::string* const* s = std::get_if<std::string*>(&field)) {
        (*s)->assign(*value);
        if (found->second.secrecy == Secrecy::kSecret) {
          secretValues_.push_back(at);
          secrets.push_back(text::Trim(*value));
        }
      } else {
        const IntegerResult n = ParseInteger(*value);
        if (n.error != IntegerError::kNone) {
          const char* reason =
              n.error == IntegerError::kRange ? "value out of range" : "parse error";
          return stop(next, fail("invalid value " + text::Quote(shown(*value)) + " for flag -" +
                                 std::string(name) + ": " + reason));
        }
        **std::get_if<std::int64_t*>(&field) = n.value;
      }
    }
  }
  return stop(next, kSuccess);
}

}  // namespace options
