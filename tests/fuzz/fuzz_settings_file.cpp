// The settings file from random bytes: reading never crashes, and whatever a
// file sets survives a write and a second read unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "viewer/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char path[] = "/tmp/vv-fuzz-cfg-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    ::unlink(path);
    return 0;
  }
  ::close(fd);
  const auto lines = vv::loadSettingsLines(path);
  ::unlink(path);
  if (!lines) std::abort();  // a regular file that was just written must read

  vv::Settings first;
  vv::SettingsRecordSink sink(first);
  const vv::SettingsReadOutcome out = vv::applySettingsLines(*lines, sink);
  if (out.kind == vv::SettingsReadOutcome::Kind::failed && out.message.empty()) std::abort();
  if (out.kind != vv::SettingsReadOutcome::Kind::applied) return 0;

  vv::Settings second;
  vv::SettingsRecordSink again(second);
  const vv::SettingsReadOutcome back = vv::applySettingsLines(vv::settingsToLines(first), again);
  if (back.kind != vv::SettingsReadOutcome::Kind::applied || !(second == first)) std::abort();
  return 0;
}
