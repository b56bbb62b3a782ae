/*
 * Tests Platform::open_url against a recording opener installed with set_url_opener. Each case
 * checks whether an address is refused, or else the exact string the opener receives. SetUp clears
 * the record and installs the opener, and TearDown puts nullptr back so the opener does not
 * outlive the fixture.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys.h"

namespace torvane {
namespace {

// The opener is passed as a plain function, which has no room for captured state, so what it
// records lives in globals.
std::vector<std::string> g_opened;
// The value the opener returns: 0 is taken as success, and -1 as failure in the last test.
int g_opener_result = 0;

int recording_opener(const char* address) {
  g_opened.emplace_back(address);
  return g_opener_result;
}

class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_opened.clear();
    g_opener_result = 0;
    set_url_opener(recording_opener);
  }
  void TearDown() override { set_url_opener(nullptr); }
};

TEST_F(OpenUrlTest, OnlyWebAddressesReachTheBrowser) {
  struct Case {
    std::string address;
    const char* opened;  // what the browser gets; none when refused
  };
  const Case cases[] = {
      {"http://www.example.com/download", "http://www.example.com/download"},
      {"https://example.com/a?b=c%20d", "https://example.com/a?b=c%20d"},
      {"https://example.com/a?b=c d", nullptr},
      {"https://example.com/a b", nullptr},
      {"HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM"},
      {"hTtP://x", "hTtP://x"},
      // Without a scheme, as a Windows shell takes it: a host name first.
      {"www.example.com/x", "http://www.example.com/x"},
      {"example.com", "http://example.com"},
      {"Download.Example-Games.com:8080/a?b#c", "http://Download.Example-Games.com:8080/a?b#c"},
      {"ftp.example.com/x", "http://ftp.example.com/x"},
      {"www.example.com/a b", nullptr},
      {"www.example.com/\n", nullptr},
      {"www.example.com:/x", nullptr},
      {"www.example.com:80a/x", nullptr},
      {"localhost/x", nullptr},
      {"-x.example.com", nullptr},
      {".example.com", nullptr},
      {"user@www.example.com", nullptr},
      {"/etc/passwd", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"data:text/html,x", nullptr},
      {"http://example.com/\nfile:///etc/passwd", nullptr},
      {"http://example.com/\r", nullptr},
      {"http://example.com/\t", nullptr},
      {"http://example.com/\x7f", nullptr},
      {"http://example.com/\xC2\x85", nullptr},  // U+0085, a C1 control
      {std::string("http://a\0b", 10), nullptr},
      {"", nullptr},
      {"-x", nullptr},
      {"http:/x", nullptr},
      {"ftp://example.com", nullptr},
      {" http://example.com", nullptr},
      {" www.example.com", nullptr},
      {"mailto:a@example.com", nullptr},
  };
  for (const Case& c : cases) {
    g_opened.clear();
    // open_url is true only when the address was passed on and the opener reported success.
    EXPECT_EQ(Platform::open_url(c.address), c.opened != nullptr) << c.address;
    if (c.opened) {
      ASSERT_EQ(g_opened.size(), 1u) << c.address;
      EXPECT_EQ(g_opened[0], c.opened);
    } else {
      EXPECT_TRUE(g_opened.empty()) << c.address;
    }
  }
}

TEST_F(OpenUrlTest, ReportsTheOpenersFailure) {
  // The opener is called once but reports failure, so open_url returns false.
  g_opener_result = -1;
  EXPECT_FALSE(Platform::open_url("https://example.com"));
  EXPECT_EQ(g_opened.size(), 1u);
}

}  // namespace
}  // namespace torvane
