/*
 * Decodes JSON by recursive descent in one pass over a single shared position, and accepts only
 * the spelling the writer must use, so a decoded value also vouches for how it was written. Values
 * recurse into arrays and objects, strings hand each backslash to the escape step, and the first
 * problem unwinds every level as false. The position stays where reading stopped, which becomes
 * the offset in the reported problem.
 */
#include "json_reader.h"

#include <optional>

#include "oracle.h"

namespace fuzz {

namespace {

// Good for one read, since the position is not reset. It holds views, so both arguments must
// outlive it, while the result owns its bytes.
class Reader {
 public:
  Reader(std::string_view json, std::string_view replacement)
      : json_(json), replacement_(replacement) {}

  JSONResult Read() {
    JSONResult result;
    if (!value(result.value, 0))
      return fail(result);
    if (pos_ != json_.size()) {
      problem_ = "text after the value";
      return fail(result);
    }
    result.ok = true;
    return result;
  }

 private:
  static constexpr int kMaxDepth = 16;

  // On failure the result's value may hold whatever was decoded before the problem.
  JSONResult fail(JSONResult& result) {
    result.ok = false;
    result.problem = problem_ + " at offset " + std::to_string(pos_);
    return result;
  }

  // Returns false so that a caller can record the problem and give up in one statement.
  bool error(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  bool peek(char c) const { return pos_ < json_.size() && json_[pos_] == c; }

  bool expect(char c) {
    if (!peek(c))
      return error(std::string("expected '") + c + "'");
    ++pos_;
    return true;
  }

  bool value(JSONValue& v, int depth) {
    // The outermost value has depth 0, so depth 16 is still read and depth 17 refused, which
    // bounds the recursion on hostile nesting.
    if (depth > kMaxDepth)
      return error("nested too deep");
    if (peek('"')) {
      v.kind = JSONValue::Kind::kString;
      return string(v.text);
    }
    if (peek('[')) {
      v.kind = JSONValue::Kind::kArray;
      ++pos_;
      if (peek(']'))
        return error("empty array");  // the writer leaves an empty list out
      while (true) {
        v.items.emplace_back();
        if (!value(v.items.back(), depth + 1))
          return false;
        if (!peek(','))
          return expect(']');
        // Another value must follow the comma, so a trailing one as in ["a",] fails.
        ++pos_;
      }
    }
    if (peek('{')) {
      v.kind = JSONValue::Kind::kObject;
      ++pos_;
      if (peek('}')) {
        ++pos_;
        return true;
      }
      while (true) {
        // Names and items grow together, so names[i] belongs to items[i]; duplicate names are
        // kept.
        v.names.emplace_back();
        if (!string(v.names.back()) || !expect(':'))
          return false;
        v.items.emplace_back();
        if (!value(v.items.back(), depth + 1))
          return false;
        if (!peek(','))
          return expect('}');
        ++pos_;
      }
    }
    return error("expected a string, an array or an object");
  }

  std::optional<char32_t> hex4() {
    // The position never passes the end, so this subtraction cannot wrap.
    if (json_.size() - pos_ < 4)
      return std::nullopt;
    char32_t c = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = json_[pos_++];
      if (h >= '0' && h <= '9') {
        // For "2028" c goes 0x2, 0x20, 0x202, 0x2028.
        c = c * 16 + static_cast<char32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        c = c * 16 + static_cast<char32_t>(h - 'a' + 10);
      } else {
        return std::nullopt;  // upper-case digits included: the writer uses lower case
      }
    }
    return c;
  }

  // Whether the writer must spell c as \u and four hex digits.
  static bool needsHexEscape(char32_t c) {
    const bool has_short_form = c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    return (c < 0x20 && !has_short_form) || c == '<' || c == '>' || c == '&' || c == 0x2028 ||
           c == 0x2029 || c == 0xFFFD;
  }

  bool string(std::string& out) {
    if (!expect('"'))
      return false;
    while (true) {
      if (pos_ >= json_.size())
        return error("unterminated string");
      const auto b = static_cast<unsigned char>(json_[pos_]);
      if (b == '"') {
        ++pos_;
        return true;
      }
      if (b == '\\') {
        if (!escape(out))
          return false;
        continue;
      }
      const std::size_t n = SequenceLength(json_, pos_);
      if (n == 0)
        return error("malformed UTF-8 in a string");
      const char32_t c = CodePoint(json_, pos_, n);
      // A raw U+FFFD passes, being part of the text rather than a replaced byte.
      if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x2028 || c == 0x2029)
        return error("character that must be escaped appears raw");
      out.append(json_, pos_, n);
      pos_ += n;
    }
  }

  bool escape(std::string& out) {
    ++pos_;
    if (pos_ >= json_.size())
      return error("unterminated escape");
    const char e = json_[pos_++];
    switch (e) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 'u':
        break;
      default:
        return error("escape the writer does not use");
    }
    const std::optional<char32_t> c = hex4();
    if (!c)
      return error("bad \\u escape");
    // This also refuses surrogate halves, so a character above U+FFFF must appear as raw UTF-8.
    if (!needsHexEscape(*c))
      return error("\\u escape for a character that is written as itself");
    if (*c == 0xFFFD)
      out += replacement_;
    else
      out += Encode(*c);
    return true;
  }

  std::string_view json_;
  std::string_view replacement_;
  std::size_t pos_ = 0;
  std::string problem_;
};

}  // namespace

JSONResult ReadJSON(std::string_view json, std::string_view replacement) {
  return Reader(json, replacement).Read();
}

}  // namespace fuzz
