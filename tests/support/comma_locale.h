// A GoogleTest fixture that runs its tests under a C library locale whose
// decimal mark is a comma (as Qt sets one from the environment), and skips
// them when none is installed. The build makes de_DE.UTF-8 into LOCPATH.
#pragma once

#include <clocale>

#include <gtest/gtest.h>

namespace vv::test {

class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE",
                             "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') return;
    }
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

}  // namespace vv::test
