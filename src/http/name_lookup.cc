#include "http/name_lookup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

#include "io/environment.h"
#include "text/ascii.h"

#ifdef HOOKCAST_CURL_USES_ARES
#include <ares.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <type_traits>

#include "http/time_limit.h"
#endif

namespace http {
namespace {

constexpr std::string_view kSpace = " \t\r\f\v";

// The next line of `s`, taken off its front.
std::string_view nextLine(std::string_view& s) {
  const size_t end = s.find('\n');
  const std::string_view line = s.substr(0, end);
  s.remove_prefix(end == std::string_view::npos ? s.size() : end + 1);
  return line;
}

// The next word of `s` (up to white space or `stop`), taken off its front.
std::string_view nextWord(std::string_view& s, std::string_view stop = {}) {
  s.remove_prefix(std::min(s.size(), s.find_first_not_of(kSpace)));
  size_t end = 0;
  while (end < s.size() && kSpace.find(s[end]) == std::string_view::npos &&
         stop.find(s[end]) == std::string_view::npos)
    ++end;
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  return word;
}

// What the C library does where nsswitch.conf has no hosts line, or is absent.
constexpr std::string_view kDefaultHosts = "files dns";

std::optional<int> statusNamed(std::string_view name) {
  constexpr std::string_view names[] = {"success", "notfound", "unavail", "tryagain"};
  for (int i = 0; i < 4; ++i) {
    if (text::EqualsIgnoringCase(name, names[i]))
      return i;
  }
  return std::nullopt;
}

// The items of one "[STATUS=ACTION ...]", "!STATUS" setting the action of every other
// status. "merge" only joins group entries; for hosts it goes on as "continue" does.
void readActions(std::string_view items, hostSource& source) {
  for (std::string_view item = nextWord(items); !item.empty(); item = nextWord(items)) {
    const bool negated = item.front() == '!';
    if (negated)
      item.remove_prefix(1);
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::optional<int> status = statusNamed(item.substr(0, equals));
    const std::string_view action = item.substr(equals + 1);
    const bool returns = text::EqualsIgnoringCase(action, "return");
    if (!status || (!returns && !text::EqualsIgnoringCase(action, "continue") &&
                    !text::EqualsIgnoringCase(action, "merge")))
      continue;
    for (int i = 0; i < 4; ++i) {
      if ((i == *status) != negated)
        source.returns[i] = returns;
    }
  }
}

std::vector<hostSource> sourcesOf(std::string_view line) {
  std::vector<hostSource> sources;
  for (;;) {
    const std::string_view name = nextWord(line, "[");
    if (name.empty())
      break;
    hostSource source;
    if (name == "files")
      source.from = hostSource::kind::kFiles;
    else if (name == "dns")
      source.from = hostSource::kind::kDns;
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(kSpace)));
    if (!line.empty() && line.front() == '[') {
      const size_t close = line.find(']');
      readActions(line.substr(1, close == std::string_view::npos ? close : close - 1), source);
      line.remove_prefix(close == std::string_view::npos ? line.size() : close + 1);
    }
    sources.push_back(source);
  }
  return sources;
}

// One option of resolv.conf's "options" lines or of RES_OPTIONS, the way the C library
// reads them: the number as atoi reads it, capped at the library's maximum.
void readOptions(std::string_view words, dnsTries& tries) {
  auto number = [](std::string_view digits, int most) {
    long n = 0;
    size_t i = 0;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative || (!digits.empty() && digits[0] == '+'))
      i = 1;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9' && n <= most; ++i)
      n = n * 10 + (digits[i] - '0');
    return negative ? 0 : static_cast<int>(std::min<long>(n, most));
  };
  for (std::string_view word = nextWord(words); !word.empty(); word = nextWord(words)) {
    if (word.rfind("timeout:", 0) == 0)
      tries.timeoutMs = number(word.substr(8), 30) * 1000;
    else if (word.rfind("attempts:", 0) == 0)
      tries.tries = number(word.substr(9), 5);
  }
}

}  // namespace

std::vector<hostSource> hostSources(std::string_view nsswitchConf) {
  while (!nsswitchConf.empty()) {
    const std::string_view line = nextLine(nsswitchConf);
    std::string_view rest = line.substr(0, line.find('#'));
    const std::string_view database = nextWord(rest, ":");
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(kSpace)));
    if (!text::EqualsIgnoringCase(database, "hosts") || rest.empty() || rest.front() != ':')
      continue;
    rest.remove_prefix(1);
    std::vector<hostSource> sources = sourcesOf(rest);
    if (!sources.empty())
      return sources;
    break;
  }
  return sourcesOf(kDefaultHosts);
}

dnsTries readDnsTries(std::string_view resolvConf, const char* resOptions) {
  dnsTries tries;
  while (!resolvConf.empty()) {
    const std::string_view line = nextLine(resolvConf);
    if (line.rfind("options", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t'))
      readOptions(line.substr(7), tries);
  }
  if (resOptions != nullptr)
    readOptions(resOptions, tries);
  return tries;
}

#ifndef HOOKCAST_CURL_USES_ARES

std::optional<lookupFailure> pinAddresses(CURL*, headerList&, const target&, const proxyChoice&,
                                          std::chrono::steady_clock::time_point) {
  return std::nullopt;
}

#else

// c-ares, as libcurl uses it, has one order of files and DNS and goes on to the next only
// when a name is not found: a name server that does not answer ends the lookup there, a
// "[NOTFOUND=return]" is not followed, and "resolve" is taken for DNS. With an old c-ares
// (1.18) the C library's "timeout:" and "attempts:" are not read at all, and its own wait
// and tries are not the C library's either. So each source of the hosts line is asked here
// on a channel of its own, as the C library would ask it, and libcurl is given what it
// found.
namespace {

// What one source of names answered, in the name service switch's words; the index of
// hostSource::returns.
enum class lookupStatus { kSuccess, kNotFound, kUnavailable, kTryAgain };

using channelHandle =
    std::unique_ptr<std::remove_pointer_t<ares_channel>, releasedBy<ares_destroy> >;

// A configuration file's text, or "" when it is absent or not a regular file: opened
// without waiting, so that a pipe in its place does not hold the run.
std::string readSmallFile(const char* path) {
  constexpr off_t kMost = 1 << 20;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return std::string();
  std::string content;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMost) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 &&
           content.size() < static_cast<size_t>(kMost))
      content.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return content;
}

// What c-ares reports while one source is asked. It outlives the channel, whose
// destruction still reports to it.
struct asking {
  bool done = false;
  int status = ARES_SUCCESS;
  bool noMemory = false;
  std::vector<std::string> addresses;
  std::vector<pollfd> sockets;
};

void onSocket(void* data, ares_socket_t fd, int readable, int writable) {
  auto& a = *static_cast<asking*>(data);
  auto at = std::find_if(a.sockets.begin(), a.sockets.end(),
                         [fd](const pollfd& p) { return p.fd == fd; });
  if (!readable && !writable) {
    if (at != a.sockets.end())
      a.sockets.erase(at);
    return;
  }
  const short events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
  if (at != a.sockets.end()) {
    at->events = events;
    return;
  }
  // No exception may cross c-ares.
  try {
    a.sockets.push_back(pollfd{fd, events, 0});
  } catch (const std::bad_alloc&) {
    a.noMemory = true;
  }
}

void onAnswer(void* data, int status, int, ares_addrinfo* found) {
  auto& a = *static_cast<asking*>(data);
  a.done = true;
  a.status = status;
  try {
    for (ares_addrinfo_node* n = found ? found->nodes : nullptr; n != nullptr; n = n->ai_next) {
      char address[INET6_ADDRSTRLEN] = {};
      if (n->ai_family == AF_INET &&
          ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(n->ai_addr)->sin_addr, address,
                      sizeof address))
        a.addresses.emplace_back(address);
      else if (n->ai_family == AF_INET6 &&
               ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(n->ai_addr)->sin6_addr,
                           address, sizeof address))
        a.addresses.push_back("[" + std::string(address) + "]");
    }
  } catch (const std::bad_alloc&) {
    a.noMemory = true;
  }
  if (found != nullptr)
    ares_freeaddrinfo(found);
}

// What one source answered.
struct answer {
  lookupStatus status = lookupStatus::kUnavailable;
  std::vector<std::string> addresses;
};

// Asks one source for `name` until it answers; nullopt when the deadline passes first.
std::optional<answer> ask(const std::string& name, hostSource::kind from, const dnsTries& tries,
                          std::chrono::steady_clock::time_point deadline) {
  asking a;
  a.sockets.reserve(4);
  ares_options options{};
  char lookups[] = {from == hostSource::kind::kFiles ? 'f' : 'b', '\0'};
  options.lookups = lookups;
  options.sock_state_cb = onSocket;
  options.sock_state_cb_data = &a;
  // The C library waits a second at least, whatever "timeout:" says.
  options.timeout = std::max(tries.timeoutMs, 1000);
  options.tries = tries.tries;
  int mask = ARES_OPT_LOOKUPS | ARES_OPT_SOCK_STATE_CB;
  if (from == hostSource::kind::kDns)
    mask |= ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
  ares_channel raw = nullptr;
  const int rc = ares_init_options(&raw, &options, mask);
  if (rc == ARES_ENOMEM)
    throw std::bad_alloc();
  if (rc != ARES_SUCCESS)
    return answer{};
  channelHandle channel(raw);
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(raw, name.c_str(), nullptr, &hints, onAnswer, &a);
  while (!a.done && !a.noMemory) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
      return std::nullopt;
    const long leftMs = limitMillis(left);
    timeval most{leftMs / 1000, (leftMs % 1000) * 1000};
    timeval buffer{};
    const timeval* wait = ares_timeout(raw, &most, &buffer);
    const long waitMs = wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000;
    std::vector<pollfd> ready = a.sockets;
    if (::poll(ready.data(), ready.size(), static_cast<int>(std::min(waitMs, leftMs))) <= 0) {
      ares_process_fd(raw, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // its timeouts
      continue;
    }
    for (const pollfd& p : ready) {
      if (p.revents == 0)
        continue;
      const bool in = (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      ares_process_fd(raw, in ? p.fd : ARES_SOCKET_BAD,
                      (p.revents & POLLOUT) != 0 ? p.fd : ARES_SOCKET_BAD);
    }
  }
  if (a.noMemory || a.status == ARES_ENOMEM)
    throw std::bad_alloc();
  answer got{lookupStatus::kTryAgain, std::move(a.addresses)};
  if (a.status == ARES_SUCCESS && !got.addresses.empty())
    got.status = lookupStatus::kSuccess;
  else if (from == hostSource::kind::kFiles || a.status == ARES_SUCCESS ||
           a.status == ARES_ENOTFOUND || a.status == ARES_ENODATA)
    got.status = lookupStatus::kNotFound;
  // The C library's DNS is unavailable when no name server answered in time or every one
  // refused the query; any other failure (a server's) is one to try again.
  else if (a.status == ARES_ETIMEOUT || a.status == ARES_ECONNREFUSED)
    got.status = lookupStatus::kUnavailable;
  return got;
}

// libcurl takes these for addresses, or answers them itself.
bool curlResolvesItself(const std::string& host) {
  in_addr v4;
  return host.empty() || host.front() == '[' || ::inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
         text::EqualsIgnoringCase(host, "localhost") ||
         (host.size() > 10 &&
          text::EqualsIgnoringCase(host.substr(host.size() - 10), ".localhost"));
}

struct name {
  std::string host;
  int port = 0;
  bool atProxy = false;
};

// The names libcurl looks up for a request: the webhook's host without a proxy, the
// proxy's host with one, and both with a SOCKS proxy that is given addresses.
std::vector<name> namesOf(const target& t, const proxyChoice& proxy) {
  std::vector<name> names;
  if (proxy.proxy.empty()) {
    names.push_back(name{t.host, t.port, false});
    return names;
  }
  const size_t colon = proxy.endpoint.rfind(':');
  names.push_back(
      name{proxy.endpoint.substr(0, colon), ::atoi(proxy.endpoint.c_str() + colon + 1), true});
  const std::string_view setting = proxy.proxy;
  if (text::StartsWithFolded(setting, "socks4://") ||
      text::StartsWithFolded(setting, "socks5://") || text::StartsWithFolded(setting, "socks://"))
    names.push_back(name{t.host, t.port, false});
  return names;
}

}  // namespace

std::optional<lookupFailure> pinAddresses(CURL* easy, headerList& pins, const target& t,
                                          const proxyChoice& proxy,
                                          std::chrono::steady_clock::time_point deadline) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<hostSource> sources;
  dnsTries tries;
  bool read = false;
  headerList lines;
  for (const name& n : namesOf(t, proxy)) {
    if (curlResolvesItself(n.host))
      continue;
    if (!read) {
      sources = hostSources(readSmallFile("/etc/nsswitch.conf"));
      const std::optional<std::string> resOptions = io::ProcessEnv("RES_OPTIONS");
      tries = readDnsTries(readSmallFile("/etc/resolv.conf"),
                           resOptions ? resOptions->c_str() : nullptr);
      read = true;
    }
    answer found;
    for (const hostSource& source : sources) {
      // A module that is not built in is unavailable, and so is DNS without a try, for which
      // the C library sends no query.
      found = answer{};
      if (source.from == hostSource::kind::kFiles ||
          (source.from == hostSource::kind::kDns && tries.tries > 0)) {
        std::optional<answer> got = ask(n.host, source.from, tries, deadline);
        if (!got) {
          const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now() - start);
          return lookupFailure{
              CURLE_OPERATION_TIMEDOUT,
              "Resolving timed out after " + std::to_string(took.count()) + " milliseconds",
              n.atProxy};
        }
        found = std::move(*got);
      }
      if (source.returns[static_cast<int>(found.status)])
        break;
    }
    if (found.status != lookupStatus::kSuccess) {
      // libcurl's own words for a name it could not look up.
      return n.atProxy ? lookupFailure{CURLE_COULDNT_RESOLVE_PROXY,
                                       "Could not resolve proxy: " + n.host, true}
                       : lookupFailure{CURLE_COULDNT_RESOLVE_HOST,
                                       "Could not resolve host: " + n.host, false};
    }
    std::string line = n.host + ":" + std::to_string(n.port) + ":";
    for (size_t i = 0; i < found.addresses.size(); ++i)
      line += (i == 0 ? "" : ",") + found.addresses[i];
    if (!lines.append(line.c_str()))
      throw std::bad_alloc();
  }
  pins = std::move(lines);
  if (curl_easy_setopt(easy, CURLOPT_RESOLVE, pins.get()) == CURLE_OUT_OF_MEMORY)
    throw std::bad_alloc();
  return std::nullopt;
}

#endif

}  // namespace http
