// The links' settings in veskavue.conf (configFilePath(), read and written
// through viewer/config_file.h). A save sets the links' keys in place: other
// sections, other keys and comments, also inside the links' sections, stay.
//
//   [stellarium] enabled = true|false   (true)
//                address = 127.0.0.1    (an IPv4 or IPv6 address to listen on)
//                port    = 10001        (1..65535)
//   [samp]       enabled = true|false   (true)
//                send_images = true|false (true: each finished request is
//                                          sent as image.load.fits)
//                download_limit_mb = 1024 (the largest image.load.fits
//                                          download taken, in MiB)
//                cache_limit_mb = 1024  (the downloads and the copies of
//                                        images sent, each folder, in MiB)
//   [kstars]     enabled = true|false   (true)
//
// A value that does not read keeps the default and is named in warnings.
// No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fits/result.h"

namespace vv {

struct LinkSettings {
  bool stellariumEnabled = true;
  std::string stellariumAddress = "127.0.0.1";
  std::uint16_t stellariumPort = 10001;
  bool sampEnabled = true;
  bool sampSendImages = true;
  // Read only: a save leaves these keys as the file has them.
  std::uint32_t sampDownloadLimitMb = 1024;
  std::uint32_t sampCacheLimitMb = 1024;
  bool kstarsEnabled = true;
};

// The settings in text (the file's bytes); each value that does not read is
// described in warnings ("[stellarium] port: \"x\" is not a port").
LinkSettings linkSettingsFromText(const std::string& text,
                                  std::vector<std::string>* warnings = nullptr);

// text with the links' keys set to settings (withConfigValues for each of
// their sections); everything else stays as it was.
std::string linkSettingsToText(const std::string& text, const LinkSettings& settings);

// Reads the file at path; a missing file gives the defaults. Other read
// failures are named in warnings (and give the defaults).
LinkSettings readLinkSettings(const std::string& path,
                              std::vector<std::string>* warnings = nullptr);

// Replaces the file at path (creating its folder) with the settings merged
// into its current text, atomically. A failed result carries the reason (a
// file that exists but cannot be read is not replaced); the file is then
// unchanged.
Result writeLinkSettings(const std::string& path, const LinkSettings& settings);

}  // namespace vv
