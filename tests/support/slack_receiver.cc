/*
 * Judges a request body as a chain of checks in which the first failed one decides the answer.
 * SlackWebhook hands the body to SlackAnswer, which parses it, checks the top-level fields and
 * passes each block to validSection. White space and length are both measured by one UTF-8 walk,
 * forEachCodePoint. No state is kept between requests.
 */
#include "support/slack_receiver.h"

#include <nlohmann/json.hpp>

#include <string>

namespace support {

namespace {

using json = nlohmann::json;

Answer refused(const char* code) {
  return Answer(400, code);
}

// Unicode's White_Space characters, from its PropList.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code points of a string the JSON parser has already checked to be UTF-8.
template <typename F>
void forEachCodePoint(std::string_view s, F f) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the sequence length: E2 82 AC starts with 0xE2, so n is 3, and
    // 0x02, 0x02 and 0x2C join to U+20AC. Malformed input would be misread, hence the need for
    // parsed strings.
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    f(c);
    i += n;
  }
}

bool allWhiteSpace(std::string_view s) {
  bool white = true;
  forEachCodePoint(s, [&](char32_t c) { white = white && isWhiteSpace(c); });
  return white;
}

bool validSection(const json& block) {
  // The object test must come first, since value() throws on any other JSON type. A missing "type"
  // becomes null, which equals no string.
  if (!block.is_object() || block.value("type", json()) != "section")
    return false;
  const auto text = block.find("text");
  if (text == block.end() || !text->is_object())
    return false;
  const json type = text->value("type", json());
  if (type != "mrkdwn" && type != "plain_text")
    return false;
  const auto words = text->find("text");
  if (words == text->end() || !words->is_string())
    return false;
  const std::string& s = words->get_ref<const std::string&>();
  // The limit is inclusive: 1500 characters beyond U+FFFF count 3000 and pass, 1501 count 3002 and
  // fail.
  return !s.empty() && !allWhiteSpace(s) && SlackCharacters(s) <= kSlackSectionCharacters;
}

}  // namespace

std::size_t SlackCharacters(std::string_view utf8) {
  std::size_t n = 0;
  // Slack counts in the units of the JavaScript strings its clients hold: a character
  // beyond U+FFFF is two.
  forEachCodePoint(utf8, [&](char32_t c) { n += c > 0xFFFF ? 2 : 1; });
  return n;
}

Answer SlackAnswer(std::string_view body) {
  // With exceptions turned off, a syntax error yields a discarded value.
  const json payload = json::parse(body.begin(), body.end(), nullptr, false);
  if (payload.is_discarded() || !payload.is_object())
    return refused("invalid_payload");
  const auto text = payload.find("text");
  const auto blocks = payload.find("blocks");
  if (text != payload.end() && !text->is_string())
    return refused("invalid_payload");
  const bool hasText = text != payload.end() && !text->get_ref<const std::string&>().empty();
  // A "blocks" of the wrong type, even null, counts as present, so it is answered with
  // invalid_blocks rather than no_text.
  const bool hasBlocks = blocks != payload.end() && !(blocks->is_array() && blocks->empty());
  if (!hasText && !hasBlocks)
    return refused("no_text");
  if (blocks != payload.end()) {
    if (!blocks->is_array() || blocks->size() > kSlackBlocks)
      return refused("invalid_blocks");
    for (const json& block : *blocks) {
      if (!validSection(block))
        return refused("invalid_blocks");
    }
  }
  return Answer(200, "ok");
}

Answer SlackWebhook(const Request& request) {
  return SlackAnswer(request.body);
}

}  // namespace support
