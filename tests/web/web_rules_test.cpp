// The pure rules of the web form: which origins may call, whose address a caller has, what the
// page's policy allows, and how a download is framed.
#include <gtest/gtest.h>

#include "web/caller_address.h"
#include "web/security_headers.h"
#include "web/web_assets.h"
#include "web/web_frames.h"
#include "web/web_origin.h"

namespace quorvex {
namespace {

struct OriginCase {
  const char* origin;
  const char* host;
  const char* configured;
  bool allowed;
};

TEST(WebOrigin, OnlyThePagesOwnHostOrTheConfiguredOrigin) {
  const OriginCase cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", "", true},
      {"https://BBS.Example.org", "bbs.example.org", "", true},
      {"http://[::1]:8080", "[::1]:8080", "", true},
      {"http://127.0.0.1:8081", "127.0.0.1:8080", "", false},  // another port is another site
      {"http://evil.example", "bbs.example.org", "", false},
      {"http://bbs.example.org.evil.example", "bbs.example.org", "", false},
      {"http://bbs.example.org@evil.example", "evil.example", "", false},
      {"http://bbs.example.org/path", "bbs.example.org", "", false},
      {"ftp://bbs.example.org", "bbs.example.org", "", false},
      {"null", "bbs.example.org", "", false},
      {"", "bbs.example.org", "", false},  // no Origin at all
      {"http://", "", "", false},
      {"https://bbs.example.org", "127.0.0.1:2080", "https://bbs.example.org", true},
      {"https://bbs.example.org", "127.0.0.1:2080", "https://bbs.example.org/", true},
      {"https://evil.example", "127.0.0.1:2080", "https://bbs.example.org", false},
      {"", "127.0.0.1:2080", "https://bbs.example.org", false},
  };
  for (const OriginCase& c : cases) {
    EXPECT_EQ(originAllowed(c.origin, c.host, c.configured), c.allowed)
        << "origin '" << c.origin << "' host '" << c.host << "' configured '" << c.configured
        << "'";
  }
}

struct AddressCase {
  const char* peer;
  const char* forwardedFor;
  // Addresses whose X-Forwarded-For is believed; with an empty list the header is ignored and the
  // peer is the caller.
  std::vector<std::string> trusted;
  const char* expected;
};

TEST(WebCallerAddress, ForwardedForCountsOnlyFromTrustedProxies) {
  const AddressCase cases[] = {
      {"127.51.100.7", "127.0.113.9", {}, "127.51.100.7"},             // nobody trusted
      {"127.51.100.7", "127.0.113.9", {"127.0.0.1"}, "127.51.100.7"},  // peer not trusted
      {"127.0.0.1", "127.0.113.9", {"127.0.0.1"}, "127.0.113.9"},
      {"::ffff:127.0.0.1", "127.0.113.9", {"127.0.0.1"}, "127.0.113.9"},
      {"127.0.0.1", "", {"127.0.0.1"}, "127.0.0.1"},
      // What the caller wrote itself stands left of what the proxy appended.
      {"127.0.0.1", "127.6.6.6, 127.0.113.9", {"127.0.0.1"}, "127.0.113.9"},
      // Two proxies of ours in a row: the first hop neither of them is.
      {"127.0.0.1",
       "127.6.6.6, 127.0.113.9, 127.0.0.22",
       {"127.0.0.1", "127.0.0.22"},
       "127.0.113.9"},
      {"127.0.0.1", "2001:DB8::5", {"127.0.0.1"}, "2001:db8::5"},
      {"127.0.0.1", "[2001:db8::5]:4711", {"127.0.0.1"}, "2001:db8::5"},
      {"127.0.0.1", "127.0.113.9:4711", {"127.0.0.1"}, "127.0.113.9"},
      {"127.0.0.1", "unknown", {"127.0.0.1"}, "127.0.0.1"},
      {"127.0.0.1", "127.0.113.9\r\nX-Evil: 1", {"127.0.0.1"}, "127.0.0.1"},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(callerAddress(c.peer, c.forwardedFor, c.trusted), c.expected)
        << "peer " << c.peer << " forwarded '" << c.forwardedFor << "'";
  }
}

TEST(WebSecurityHeaders, PolicyAllowsOnlyThePagesFilesAndItsWebSocket) {
  std::string policy = contentSecurityPolicy("bbs.example.org:8080");
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
  // The semicolon in the searched text pins the end of the directive: a further source after
  // 'self' would fail here.
  EXPECT_NE(policy.find("script-src 'self';"), std::string::npos) << policy;
  EXPECT_NE(policy.find("connect-src 'self' ws://bbs.example.org:8080 wss://bbs.example.org:8080;"),
            std::string::npos)
      << policy;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << policy;
  // A page served over TLS may open its WebSocket only over TLS.
  std::string overTls = contentSecurityPolicy("bbs.example.org:8080", true);
  EXPECT_NE(overTls.find("connect-src 'self' wss://bbs.example.org:8080;"), std::string::npos)
      << overTls;
  EXPECT_EQ(overTls.find("ws://"), std::string::npos) << overTls;
  // A Host that tries to add a directive of its own is left out of the policy.
  std::string smuggled = contentSecurityPolicy("evil; script-src *");
  EXPECT_EQ(smuggled.find("evil"), std::string::npos) << smuggled;
  EXPECT_NE(smuggled.find("connect-src 'self';"), std::string::npos) << smuggled;
}

TEST(WebFrames, DownloadHeadCarriesTheNameOrNothing) {
  // A 0x01 byte, the name's length in one byte (9 here), then the name. The literal is split
  // because "\x09B" would be read as one longer hex escape.
  EXPECT_EQ(fileFrameHead("BLT-7.ANS"), std::string("\x01\x09"
                                                    "BLT-7.ANS"));
  // 255 is the longest name a one-byte length can hold: 1 + 1 + 255 = 257.
  EXPECT_EQ(fileFrameHead(std::string(255, 'a'))->size(), 257u);
  // The explicit length 3 keeps the NUL inside the last name; without it the string would end at
  // "a", a valid name.
  for (std::string bad : {std::string(), std::string(256, 'a'), std::string("../x"),
                          std::string("a\\b"), std::string("a\nb"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(fileFrameHead(bad).has_value()) << bad;
  }
}

TEST(WebAssets, BoardNameIsEscapedIntoEveryPlaceOfThePage) {
  // The ampersands of the entities must not be escaped again, or "&lt;" would show up as
  // "&amp;lt;".
  EXPECT_EQ(
      withBoardName("<title>@BOARD_NAME@</title><h1>@BOARD_NAME@</h1>", "Tom & \"Jerry's\" <BBS>"),
      "<title>Tom &amp; &quot;Jerry&#39;s&quot; &lt;BBS&gt;</title>"
      "<h1>Tom &amp; &quot;Jerry&#39;s&quot; &lt;BBS&gt;</h1>");
  const WebAsset* page = findWebAsset("/");
  ASSERT_NE(page, nullptr);
  // The stored page still holds the placeholder, so the name has to be filled in after the lookup.
  EXPECT_NE(page->bytes.find("@BOARD_NAME@"), std::string_view::npos);
  EXPECT_EQ(findWebAsset("/index.html"), nullptr);
}

TEST(WebAssets, TheBuiltPageHasNoInlineScriptAndNoSourceMapComments) {
  for (const WebAsset& asset : webAssets()) {
    if (asset.type == "text/html") {
      // Matches only a tag without attributes; a script loaded through src passes.
      EXPECT_EQ(asset.bytes.find("<script>"), std::string_view::npos) << asset.path;
    }
    EXPECT_EQ(asset.bytes.find("sourceMappingURL"), std::string_view::npos) << asset.path;
  }
  // These files are required only where the page was built with its terminal, so other builds
  // still pass.
  if (webPageBuilt()) {
    for (const char* path : {"/xterm.js", "/xterm.css", "/addon-canvas.js", "/app.js"}) {
      EXPECT_NE(findWebAsset(path), nullptr) << path;
    }
  }
}

}  // namespace
}  // namespace quorvex
