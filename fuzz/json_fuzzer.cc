// slack::makePayload and slack::WriteJSON: the body is compact JSON of the expected shape
// whose strings decode to the trimmed title and text with each malformed byte replaced by
// U+FFFD, and no "<", ">", "&", U+2028, U+2029 or control character is left raw. The input
// is the title, a NUL and the text, or only the text when it holds no NUL. The string
// writer on its own writes the whole input so.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "check.h"
#include "json/writer.h"
#include "json_reader.h"
#include "oracle.h"
#include "slack/payload.h"

namespace {

// What an escaped U+FFFD decodes to: a byte that no well-formed string holds, so a
// replaced byte cannot be mistaken for a U+FFFD of the input.
constexpr std::string_view kReplaced = "\xFF";

fuzz::JSONValue string(std::string_view bytes) {
  fuzz::JSONValue v;
  v.kind = fuzz::JSONValue::Kind::kString;
  v.text = fuzz::Repair(bytes, kReplaced);
  return v;
}

fuzz::JSONValue object(std::initializer_list<std::pair<std::string, fuzz::JSONValue>> members) {
  fuzz::JSONValue v;
  v.kind = fuzz::JSONValue::Kind::kObject;
  for (const auto& [name, value] : members) {
    v.names.push_back(name);
    v.items.push_back(value);
  }
  return v;
}

// The body of `title` and `text`, trimmed: with a title, two sections when the bold title
// and the text each fit one section, else the bold title and the text as "text" alone.
fuzz::JSONValue expectedBody(std::string_view title, std::string_view text) {
  if (title.empty())
    return text.empty() ? object({}) : object({{"text", string(text)}});
  // Appended in place: GCC 12's -Wrestrict takes `"*" + std::string(...)` inlined at -O3
  // for an overlapping copy on AArch64 (a false positive).
  std::string bold = "*";
  bold.append(title).append("*");
  if (fuzz::UTF16Length(bold) > 3000 || fuzz::UTF16Length(text) > 3000)
    return object({{"text", string(bold.append("\n").append(text))}});
  const auto section = [](const std::string& markdown) {
    return object({{"type", string("section")},
                   {"text", object({{"type", string("mrkdwn")}, {"text", string(markdown)}})}});
  };
  fuzz::JSONValue blocks;
  blocks.kind = fuzz::JSONValue::Kind::kArray;
  blocks.items = {section(bold), section(std::string(text))};
  return object(
      {{"text", string(std::string(title) + "\n" + std::string(text))}, {"blocks", blocks}});
}

// Checks that json is well-formed UTF-8 without a raw character that must be escaped, and
// decodes to `expected`.
void checkJSON(std::string_view json, const fuzz::JSONValue& expected) {
  FUZZ_CHECK(fuzz::IsWellFormed(json));
  for (char b : json)
    FUZZ_CHECK(static_cast<unsigned char>(b) >= 0x20 && b != '<' && b != '>' && b != '&');
  FUZZ_CHECK(json.find("\xE2\x80\xA8") == std::string_view::npos);
  FUZZ_CHECK(json.find("\xE2\x80\xA9") == std::string_view::npos);
  const fuzz::JSONResult decoded = fuzz::ReadJSON(json, kReplaced);
  if (!decoded.ok)
    std::fprintf(stderr, "%s\n%s\n", decoded.problem.c_str(), fuzz::Show(json).c_str());
  FUZZ_CHECK(decoded.ok);
  if (!(decoded.value == expected))
    std::fprintf(stderr, "unexpected content: %s\n", fuzz::Show(json).c_str());
  FUZZ_CHECK(decoded.value == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = in.find('\0');
  const std::string_view title = nul == std::string_view::npos ? "" : in.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? in : in.substr(nul + 1);

  const slack::payload made = slack::makePayload(std::string(title), std::string(text));
  const std::string body = slack::WriteJSON(made);
  checkJSON(body, expectedBody(fuzz::ReferenceTrim(title), fuzz::ReferenceTrim(text)));

  // The string writer on its own, with nothing trimmed.
  std::string quoted;
  json::AppendString(quoted, in);
  checkJSON(quoted, string(in));
  return 0;
}
