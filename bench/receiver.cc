// The webhook end of the benchmark: answers every POST with 200 over plain HTTP and over
// HTTPS on 127.0.0.1, reading each body to its end without keeping it. Prints the two
// ports ("http PORT", "https PORT") once both listen, then serves until killed.
//
//   bench_receiver CERT.pem KEY.pem
#include <httplib.h>

#include <cstdio>
#include <thread>

namespace {

void serve(httplib::Server& server) {
  // Without it the answer can wait for a delayed acknowledgement, tens of milliseconds
  // that would be counted against both clients alike.
  server.set_tcp_nodelay(true);
  server.Post(".*", [](const httplib::Request&, httplib::Response& res,
                       const httplib::ContentReader& read) {
    read([](const char*, size_t) { return true; });
    res.set_content("ok", "text/plain");
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_receiver CERT.pem KEY.pem\n");
    return 2;
  }
  httplib::Server http;
  httplib::SSLServer https(argv[1], argv[2]);
  if (!https.is_valid()) {
    std::fprintf(stderr, "bench_receiver: cannot load %s and %s\n", argv[1], argv[2]);
    return 1;
  }
  serve(http);
  serve(https);
  const int http_port = http.bind_to_any_port("127.0.0.1");
  const int https_port = https.bind_to_any_port("127.0.0.1");
  if (http_port <= 0 || https_port <= 0) {
    std::fprintf(stderr, "bench_receiver: cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("http %d\nhttps %d\n", http_port, https_port);
  std::fflush(stdout);
  std::thread plain([&] { http.listen_after_bind(); });
  https.listen_after_bind();
  plain.join();
  return 0;
}
