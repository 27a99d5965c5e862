// What hookcast knows of libcurl beyond its API, each piece with the reason it is needed.
// Nothing here decides whether a message is sent; it only names a failure truly.
#pragma once

#include <curl/curl.h>

#include <string_view>

namespace http {

// Whether libcurl ended a transfer because an answer header was too large for it:
// CURLE_TOO_LARGE, by its number, in libcurl 8.6 and later, CURLE_OUT_OF_MEMORY in older
// ones. A program built against older headers may run with a newer libcurl.
bool headerTooLarge(CURLcode rc);

// What an HTTP/2 server did to a stream. libcurl tells it in its informational texts
// alone (CURLOPT_DEBUGFUNCTION, CURLINFO_TEXT), which are not part of its API:
// "received GOAWAY, error=2, last_stream=3" (spelt "recveived" in 7.88),
// "HTTP/2 stream 3 was not closed cleanly ...", in 8.x also "HTTP/2 stream 3 was closed
// cleanly, but before getting all response header fields" and "HTTP/2 stream 3 was
// reset", and "REFUSED_STREAM, retrying a fresh connect"; the request's own stream in
// "Using Stream ID: 3" (7.88) or "[HTTP/2] [3] OPENED stream for ..." (8.x), since 8.x
// names no cut stream when a GOAWAY ends the connection.
struct h2Signals {
  bool goAway = false;
  // The last stream id of the GOAWAY, and the stream that was cut off, or -1.
  long goAwayLast = -1;
  long cutStream = -1;
  // The stream the request went out on, or -1.
  long openedStream = -1;
  bool refusedStream = false;

  // Takes what one line of libcurl's text says.
  void read(std::string_view line);
  // A GOAWAY whose last stream id covers the stream that it cut off: the server may have
  // processed the request.
  bool goAwayAfter() const {
    const long stream = cutStream > 0 ? cutStream : openedStream;
    return goAway && stream > 0 && goAwayLast >= stream;
  }
};

// libcurl's reading of a proxy setting where its URL API says nothing: a proxy URL
// without a port is reached on 443 for https and on CURLOPT_PROXYPORT's default, 1080, for
// the others; and a user name or password whose percent-decoding fails (a control
// character) makes libcurl leave the proxy out and connect directly, so that the choice
// of proxy refuses such a setting beforehand.
inline constexpr const char* kHttpsProxyPort = "443";
inline constexpr const char* kOtherProxyPort = "1080";

// Two more things the exchange relies on, with no text to read: libcurl sends an HTTP/2
// request again only when the server refused its stream (on a connection it reused it says
// nothing of the refusal and gives the connection up as it does one that closed), so a
// second send tried on an HTTP/2 connection is taken for a refused stream; and libcurl
// reports a transfer as complete (CURLE_OK) when the connection closes inside an answer's
// headers, so the exchange watches the headers itself.

}  // namespace http
