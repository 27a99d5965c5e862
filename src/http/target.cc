#include "http/target.h"

#include <curl/curl.h>

#include <charconv>
#include <new>
#include <string_view>
#include <utility>

#include "http/curl_handle.h"
#include "http/host_name.h"
#include "text/ascii.h"
#include "text/base64.h"

namespace http {
namespace {

void addSecret(std::vector<std::string>& secrets, std::string s) {
  if (!s.empty() && s != "/")
    secrets.push_back(std::move(s));
}

// Adds each of `which` as written and decoded.
void addParts(std::vector<std::string>& secrets, CURLU* u, std::initializer_list<CURLUPart> which) {
  for (CURLUPart p : which) {
    addSecret(secrets, urlPart(u, p));
    addSecret(secrets, urlPart(u, p, CURLU_URLDECODE));
  }
}

// Each path segment and each query value is a secret of its own, as written and decoded,
// when it is long enough to be one: a server may echo the token alone, away from the rest
// of the path. Shorter ones (a team's "T0") would garble every text and say little.
constexpr std::size_t kShortestPiece = 8;

void addPieces(std::vector<std::string>& secrets, std::string_view part, char separator,
               bool valuesOnly) {
  for (std::size_t start = 0; start <= part.size();) {
    std::size_t end = part.find(separator, start);
    if (end == std::string_view::npos)
      end = part.size();
    std::string_view piece = part.substr(start, end - start);
    if (valuesOnly) {
      const std::size_t eq = piece.find('=');
      piece = eq == std::string_view::npos ? piece : piece.substr(eq + 1);
    }
    if (piece.size() >= kShortestPiece) {
      secrets.emplace_back(piece);
      char* decoded =
          curl_easy_unescape(nullptr, piece.data(), static_cast<int>(piece.size()), nullptr);
      if (decoded == nullptr)
        throw std::bad_alloc();
      if (piece != decoded)
        secrets.emplace_back(decoded);
      curl_free(decoded);
    }
    start = end + 1;
  }
}

// Adds the Basic credentials that a request carries for the URL's user information: the
// base64 of "user:password", decoded as libcurl sends them, and as written.
void addBasicCredentials(std::vector<std::string>& secrets, CURLU* u) {
  const std::string user = urlPart(u, CURLUPART_USER);
  const std::string password = urlPart(u, CURLUPART_PASSWORD);
  if (user.empty() && password.empty())
    return;
  const std::string decoded = urlPart(u, CURLUPART_USER, CURLU_URLDECODE) + ":" +
                              urlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE);
  secrets.push_back(text::Base64(decoded));
  if (const std::string written = user + ":" + password; written != decoded)
    secrets.push_back(text::Base64(written));
}

constexpr const char* kNotHttp = "it must start with http:// or https://";

// Whether the URL begins with a scheme that the libcurl at hand supports: such a URL is
// told that its scheme is not http or https, and any other that it must start with
// http:// or https://.
bool isCurlScheme(std::string_view url) {
  const std::string_view scheme = url.substr(0, url.find(':'));
  for (const char* const* p = curl_version_info(CURLVERSION_NOW)->protocols; *p != nullptr; ++p) {
    if (text::EqualsIgnoringCase(scheme, *p))
      return true;
  }
  return false;
}

}  // namespace

error::Expected<target> parseTarget(std::string url, dotSegments dots) {
  urlHandle u = newUrl();
  const unsigned int asIs = dots == dotSegments::kKept ? CURLU_PATH_AS_IS : 0;
  // Neither CURLU_GUESS_SCHEME nor CURLU_NON_SUPPORT_SCHEME: a URL must say what it is, and
  // it must be one libcurl knows.
  CURLUcode rc = setUrl(u.get(), CURLUPART_URL, url, asIs);
  if (rc == CURLUE_UNSUPPORTED_SCHEME && isCurlScheme(url))
    rc = setUrl(u.get(), CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME | asIs);
  if (rc == CURLUE_BAD_SCHEME || rc == CURLUE_UNSUPPORTED_SCHEME)
    return error::Error{kNotHttp};
  if (rc != CURLUE_OK)
    return error::Error{curl_url_strerror(rc)};

  target t;
  std::string scheme = urlPart(u.get(), CURLUPART_SCHEME);
  if (text::EqualsIgnoringCase(scheme, "http"))
    t.scheme = "http";
  else if (text::EqualsIgnoringCase(scheme, "https"))
    t.scheme = "https";
  else if (isCurlScheme(url))
    return error::Error{"scheme \"" + scheme + "\" is not http or https"};
  else
    return error::Error{kNotHttp};
  const std::string host = urlPart(u.get(), CURLUPART_HOST);
  t.origin = t.scheme + "://" + host;
  if (std::string port = urlPart(u.get(), CURLUPART_PORT); !port.empty())
    t.origin += ":" + port;
  std::string port = urlPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::from_chars(port.data(), port.data() + port.size(), t.port);
  addParts(t.secrets, u.get(),
           {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_PATH, CURLUPART_QUERY,
            CURLUPART_FRAGMENT});
  addBasicCredentials(t.secrets, u.get());
  addPieces(t.secrets, urlPart(u.get(), CURLUPART_PATH), '/', false);
  addPieces(t.secrets, urlPart(u.get(), CURLUPART_QUERY), '&', true);
  addSecret(t.secrets, urlPart(u.get(), CURLUPART_URL));
  addSecret(t.secrets, url);
  if (dots == dotSegments::kKept) {
    // A server may well name the path it was sent without its dot segments.
    urlHandle resolved = newUrl();
    if (setUrl(resolved.get(), CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
      addParts(t.secrets, resolved.get(), {CURLUPART_PATH});
  }

  // libcurl is handed a name it need not convert: it would do so only through the locale.
  error::Expected<std::string> ascii = asciiHost(host);
  if (!ascii.ok())
    return ascii.failure();
  t.host = std::move(ascii.value());
  if (t.host == host && dots == dotSegments::kKept) {
    t.url = std::move(url);
    return t;
  }
  if (t.host != host) {
    rc = setUrl(u.get(), CURLUPART_HOST, t.host, 0);
    if (rc != CURLUE_OK)
      return error::Error{curl_url_strerror(rc)};
  }
  t.url = urlPart(u.get(), CURLUPART_URL);
  addSecret(t.secrets, t.url);
  return t;
}

namespace {

// A path or query with its percent-encoding in one form: an unreserved character's
// encoding decoded, every other encoding in upper-case hex, and a byte that a URL may not
// hold raw (a space, a control, a non-ASCII byte) encoded. libcurl's URL API normalises
// neither; a server that re-encodes a URL it sends back (Apache does) writes it in this
// form or another of the same meaning.
std::string normalEncoding(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto unreserved = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_' || c == '~';
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    const char* hex = s.data() + i + 1;
    unsigned char decoded = 0;
    if (c == '%' && i + 2 < s.size() && std::from_chars(hex, hex + 2, decoded, 16).ptr == hex + 2) {
      c = decoded;
      i += 2;
      if (unreserved(c)) {
        out += static_cast<char>(c);
        continue;
      }
    } else if (c > ' ' && c < 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

}  // namespace

bool movesToTls(const target& from, const target& to) {
  // Both hosts as they are looked up: in ASCII form, in any case.
  if (from.scheme != "http" || to.scheme != "https" ||
      !text::EqualsIgnoringCase(from.host, to.host))
    return false;
  urlHandle a = newUrl();
  urlHandle b = newUrl();
  // Both URLs with their dot segments resolved, as a server reads the path it is sent.
  if (setUrl(a.get(), CURLUPART_URL, from.url, 0) != CURLUE_OK ||
      setUrl(b.get(), CURLUPART_URL, to.url, 0) != CURLUE_OK)
    return false;
  for (CURLUPart part : {CURLUPART_PATH, CURLUPART_QUERY}) {
    if (normalEncoding(urlPart(a.get(), part)) != normalEncoding(urlPart(b.get(), part)))
      return false;
  }
  return true;
}

std::vector<std::string> proxySecrets(const std::string& proxy) {
  std::vector<std::string> secrets;
  addSecret(secrets, proxy);
  urlHandle u = newUrl();
  // libcurl takes a proxy without a scheme to be http; so does this.
  if (setUrl(u.get(), CURLUPART_URL, proxy, CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) ==
      CURLUE_OK) {
    addParts(secrets, u.get(), {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS});
    addBasicCredentials(secrets, u.get());
    addSecret(secrets, urlPart(u.get(), CURLUPART_URL));
  }
  return secrets;
}

}  // namespace http
