/*
 * Runs a small DNS responder on one UDP socket, served by a single background thread. Each
 * datagram is parsed, logged and matched against a table of rules, and the rule decides between
 * address records, a name error and no reply. The test's thread changes the rules and reads the
 * log while the server runs, so both sit behind one mutex. Rules can therefore be set at any time
 * and apply from the next lookup of the name.
 */
#include "support/name_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "text/ascii.h"

namespace support {
namespace {

constexpr int kTickMillis = 10;
constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeAAAA = 28;
constexpr std::uint16_t kClassIN = 1;
constexpr int kNameError = 3;
constexpr int kFormatError = 1;

enum class Reply { kAddresses, kNoSuchName, kSilent };

// A default-made rule means "no such name", which is also what a name without an entry gets.
struct Rule {
  Reply reply = Reply::kNoSuchName;
  std::vector<std::string> v4;  // 4-byte addresses
  std::vector<std::string> v6;  // 16-byte addresses
};

std::string lower(std::string s) {
  for (char& c : s)
    c = text::FoldAscii(c);
  return s;
}

// Together with lower() this forms the key of the rules: "Example.COM." and "example.com" both
// become "example.com".
std::string withoutFinalDot(std::string name) {
  if (!name.empty() && name.back() == '.')
    name.pop_back();
  return name;
}

// The caller makes sure that at + 1 is inside the packet. The bytes go through unsigned char so
// that values from 0x80 up are not sign-extended.
std::uint16_t read16(const std::string& packet, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(packet[at]) << 8) |
                                    static_cast<unsigned char>(packet[at + 1]));
}

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xff));
}

// The question of a query: its name, type and where it ends; nullopt when the packet is
// not one query with one question.
struct Question {
  std::string name;
  std::uint16_t type = 0;
  std::uint16_t klass = 0;
  std::size_t end = 0;
};

// For "example.com" the labels start at 12 and 20 and the closing zero is at 24, so the type is
// read at 25, the class at 27, and end is 29.
std::optional<Question> parseQuestion(const std::string& packet) {
  // The fixed header takes 12 bytes; the top bit of byte 2 marks a response, and bytes 4 and 5
  // count the questions.
  if (packet.size() < 12 || (packet[2] & 0x80) != 0 || read16(packet, 4) != 1)
    return std::nullopt;
  Question q;
  std::size_t at = 12;
  for (;;) {
    if (at >= packet.size())
      return std::nullopt;
    const std::size_t len = static_cast<unsigned char>(packet[at]);
    if (len == 0)
      break;
    // A label holds at most 63 bytes; larger length bytes, compression pointers among them, are
    // rejected, so the loop only moves forward.
    if (len > 63 || at + 1 + len > packet.size())
      return std::nullopt;
    if (!q.name.empty())
      q.name += '.';
    q.name.append(packet, at + 1, len);
    at += 1 + len;
  }
  at += 1;
  if (at + 4 > packet.size())
    return std::nullopt;
  q.type = read16(packet, at);
  q.klass = read16(packet, at + 2);
  q.end = at + 4;
  return q;
}

// The reply to `query` with `rcode` and the answers of `type` holding `rdata`.
std::string reply(const std::string& query, const Question& q, int rcode,
                  const std::vector<std::string>& rdata) {
  // The client matches a reply to its query by this two-byte ID.
  std::string out = query.substr(0, 2);
  // QR, the query's opcode and RD, AA and RA, and the code.
  const auto flags =
      static_cast<std::uint16_t>(0x8000 | (read16(query, 2) & 0x7900) | 0x0400 | 0x0080 | rcode);
  put16(out, flags);
  put16(out, 1);
  put16(out, static_cast<std::uint16_t>(rdata.size()));
  put16(out, 0);
  put16(out, 0);
  // Copies just the question, in the client's own spelling; anything after it in the query is
  // dropped, in line with the two zero counts above.
  out.append(query, 12, q.end - 12);
  for (const std::string& data : rdata) {
    // The two high bits mark a compression pointer, and the rest is the offset 12, where the
    // question starts.
    put16(out, 0xc00c);  // the name of the question
    put16(out, q.type);
    put16(out, kClassIN);
    put16(out, 0);  // a time to live of zero: nothing keeps the answer
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(data.size()));
    out += data;
  }
  return out;
}

}  // namespace

struct NameServer::State {
  int fd = -1;
  std::string problem;
  std::atomic<bool> stopping{false};
  std::thread thread;
  mutable std::mutex mu;
  std::map<std::string, Rule> rules;
  std::vector<Query> queries;

  void serve();
  std::optional<std::string> answer(const std::string& packet);
};

// Returns the datagram to send, or nullopt when nothing is to be sent.
std::optional<std::string> NameServer::State::answer(const std::string& packet) {
  std::optional<Question> q = parseQuestion(packet);
  if (!q) {
    if (packet.size() < 12)
      return std::nullopt;
    // A bare header reports the format error: ID, opcode and RD are kept, and all four counts are
    // zeroed because no section follows.
    std::string out = packet.substr(0, 12);
    out[2] = static_cast<char>(0x80 | (out[2] & 0x79));
    out[3] = static_cast<char>(0x80 | kFormatError);
    std::fill(out.begin() + 4, out.end(), '\0');
    return out;
  }
  Rule rule;
  {
    std::lock_guard<std::mutex> lock(mu);
    // Logged before the rule is looked up, so queries for silent names show up as well.
    queries.push_back(Query{withoutFinalDot(q->name), q->type});
    if (auto it = rules.find(lower(withoutFinalDot(q->name))); it != rules.end())
      rule = it->second;
  }
  switch (rule.reply) {
    case Reply::kSilent:
      return std::nullopt;
    case Reply::kNoSuchName:
      return reply(packet, *q, kNameError, {});
    case Reply::kAddresses:
      break;
  }
  // A name that has addresses of the other family only gets an empty answer.
  std::vector<std::string> none;
  const bool in = q->klass == kClassIN;
  return reply(packet, *q, 0,
               in && q->type == kTypeA      ? rule.v4
               : in && q->type == kTypeAAAA ? rule.v6
                                            : none);
}

void NameServer::State::serve() {
  std::string packet(65536, '\0');
  while (!stopping.load()) {
    // The short timeout lets the loop notice the stop flag even when no packet comes.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kTickMillis) <= 0)
      continue;
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(fd, packet.data(), packet.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0)
      continue;
    std::optional<std::string> out = answer(packet.substr(0, static_cast<std::size_t>(n)));
    if (out)
      ::sendto(fd, out->data(), out->size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

NameServer::NameServer(const std::string& address, int port) : state_(std::make_unique<State>()) {
  State& s = *state_;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    s.problem = "not an IPv4 address: " + address;
    return;
  }
  s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // The message is built before close(), which could overwrite errno.
    s.problem = "binding UDP " + address + ":" + std::to_string(port) + ": " + ::strerror(errno);
    if (s.fd >= 0)
      ::close(s.fd);
    s.fd = -1;
    return;
  }
  // Started last, once fd is set, since the thread reads it without a lock.
  s.thread = std::thread([&s] { s.serve(); });
}

NameServer::~NameServer() {
  // The thread is stopped and joined before the socket is closed, so it never polls a closed or
  // reused descriptor.
  state_->stopping.store(true);
  if (state_->thread.joinable())
    state_->thread.join();
  if (state_->fd >= 0)
    ::close(state_->fd);
}

std::string NameServer::Problem() const {
  if (state_->fd >= 0)
    return "";
  return state_->problem.empty() ? "the name server could not start" : state_->problem;
}

// Replaces any earlier rule for the name. With no addresses the name still exists: queries get a
// success code and zero records.
void NameServer::Answer(const std::string& name, const std::vector<std::string>& addresses) {
  Rule rule;
  rule.reply = Reply::kAddresses;
  for (const std::string& a : addresses) {
    unsigned char bytes[16];
    if (::inet_pton(AF_INET, a.c_str(), bytes) == 1)
      rule.v4.emplace_back(reinterpret_cast<char*>(bytes), 4);
    else if (::inet_pton(AF_INET6, a.c_str(), bytes) == 1)
      rule.v6.emplace_back(reinterpret_cast<char*>(bytes), 16);
  }
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->rules[lower(withoutFinalDot(name))] = std::move(rule);
}

void NameServer::NoSuchName(const std::string& name) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->rules[lower(withoutFinalDot(name))] = Rule{};
}

void NameServer::Silent(const std::string& name) {
  Rule rule;
  rule.reply = Reply::kSilent;
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->rules[lower(withoutFinalDot(name))] = std::move(rule);
}

std::vector<Query> NameServer::Queries() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->queries;
}

}  // namespace support
