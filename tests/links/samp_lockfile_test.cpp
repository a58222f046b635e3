#include "links/samp_lockfile.h"

#include <gtest/gtest.h>

namespace vv {
namespace {

TEST(SampLockfile, Path) {
  struct Case {
    const char* sampHub;
    const char* home;
    const char* path;
    const char* error;
  } cases[] = {
      {nullptr, "/home/a", "/home/a/.samp", ""},
      {"", "/home/a", "/home/a/.samp", ""},
      {"std-lockurl:file:///tmp/hub%20one/lock", "/home/a", "/tmp/hub one/lock", ""},
      {"std-lockurl:file://localhost/tmp/lock", nullptr, "/tmp/lock", ""},
      {"std-lockurl:file://example.org/lock", "/home/a", "",
       "SAMP_HUB: file URL host example.org is not this computer"},
      {"std-lockurl:http://example.org/lock", "/home/a", "",
       "SAMP_HUB: only std-lockurl:file:// lockfiles are read"},
      {"/tmp/lock", "/home/a", "", "SAMP_HUB: only std-lockurl:file:// lockfiles are read"},
      {nullptr, nullptr, "", "neither SAMP_HUB nor HOME is set"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(sampLockfilePath(c.sampHub, c.home, &error), c.path)
        << (c.sampHub ? c.sampHub : "(unset)");
    EXPECT_EQ(error, c.error) << (c.sampHub ? c.sampHub : "(unset)");
  }
}

TEST(SampLockfile, Hub) {
  SampHubLocation hub;
  std::string error;
  ASSERT_TRUE(sampHubFromLockfile(
      "# SAMP lockfile\nsamp.secret=abc=def\r\nsamp.hub.xmlrpc.url = http://127.0.0.1:45665\n"
      "samp.profile.version=1.3\nhub.label=Hub\n",
      &hub, &error));
  EXPECT_EQ(hub.secret, "abc=def");
  EXPECT_EQ(hub.xmlrpcUrl, "http://127.0.0.1:45665");
  EXPECT_EQ(hub.profileVersion, "1.3");

  struct Case {
    const char* text;
    const char* error;
  } bad[] = {
      {"", "lockfile without samp.secret or samp.hub.xmlrpc.url"},
      {"samp.secret=x\n", "lockfile without samp.secret or samp.hub.xmlrpc.url"},
      {"#samp.secret=x\nsamp.hub.xmlrpc.url=http://127.0.0.1:1/\n",
       "lockfile without samp.secret or samp.hub.xmlrpc.url"},
      {"samp.secret=x\nsamp.hub.xmlrpc.url=http://evil.example:80/\n",
       "hub URL http://evil.example:80/ is not on this machine"},
      {"samp.secret=x\nsamp.hub.xmlrpc.url=http://127.0.0.1.evil.example/\n",
       "hub URL http://127.0.0.1.evil.example/ is not on this machine"},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE(sampHubFromLockfile(c.text, &hub, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace vv
