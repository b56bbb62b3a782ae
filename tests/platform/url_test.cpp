#include "platform/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys.h"

namespace torvane {
namespace {

std::vector<std::string> g_opened;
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
    bool opened;
  };
  const Case cases[] = {
      {"http://www.example.com/download", true},
      {"https://example.com/a?b=c%20d", true},
      {"https://example.com/a?b=c d", false},
      {"https://example.com/a b", false},
      {"HTTPS://EXAMPLE.COM", true},
      {"hTtP://x", true},
      {"file:///etc/passwd", false},
      {"javascript:x", false},
      {"http://example.com/\nfile:///etc/passwd", false},
      {"http://example.com/\r", false},
      {"http://example.com/\t", false},
      {"http://example.com/\x7f", false},
      {"http://example.com/\xC2\x85", false},  // U+0085, a C1 control
      {std::string("http://a\0b", 10), false},
      {"", false},
      {"http:/x", false},
      {"ftp://example.com", false},
      {" http://example.com", false},
      {"mailto:a@example.com", false},
  };
  for (const Case& c : cases) {
    g_opened.clear();
    EXPECT_EQ(Platform::open_url(c.address), c.opened) << c.address;
    if (c.opened) {
      ASSERT_EQ(g_opened.size(), 1u) << c.address;
      EXPECT_EQ(g_opened[0], c.address);
    } else {
      EXPECT_TRUE(g_opened.empty()) << c.address;
    }
  }
}

TEST_F(OpenUrlTest, ReportsTheOpenersFailure) {
  g_opener_result = -1;
  EXPECT_FALSE(Platform::open_url("https://example.com"));
  EXPECT_EQ(g_opened.size(), 1u);
}

}  // namespace
}  // namespace torvane
