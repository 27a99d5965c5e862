// A DNS server over UDP for tests: answers the names it is given with addresses, says
// "no such name", or receives a query and never replies, as each test sets it up.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace support {

// One query as it arrived.
struct Query {
  // The name asked for, as written in the query, without a final dot.
  std::string name;
  // The record type: 1 for A, 28 for AAAA.
  int type = 0;
};

// Serves from a thread of its own on a UDP port of one address until destroyed.
class NameServer {
 public:
  // Listens on `address` (IPv4, dotted) at `port`.
  NameServer(const std::string& address, int port);
  ~NameServer();
  NameServer(const NameServer&) = delete;
  NameServer& operator=(const NameServer&) = delete;

  // Empty when the server runs; otherwise why the port could not be bound.
  std::string Problem() const;

  // Answers `name` (compared without regard to ASCII case) with these IPv4 and IPv6
  // addresses: an A query gets the IPv4 ones and an AAAA query the IPv6 ones, either of
  // which may be none.
  void Answer(const std::string& name, const std::vector<std::string>& addresses);
  // Answers `name` with "no such name" (NXDOMAIN), as for every name not set up.
  void NoSuchName(const std::string& name);
  // Receives queries for `name` and never replies.
  void Silent(const std::string& name);

  // Every query so far, in arrival order.
  std::vector<Query> Queries() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace support
