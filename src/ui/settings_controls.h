// VESKAVUE.CFG and the main window's controls: which control holds the value
// of each field of viewer/settings_file.h, both ways. The four window
// positions and the data source are the window's own (windowNumber).
#pragma once

#include <functional>

#include "viewer/settings_file.h"

namespace vv {

struct MainWindowWidgets;

// The values the controls hold now; the four positions are left as they are.
void readControlSettings(const MainWindowWidgets& ui, Settings& settings);

// Puts the values of a settings file into the controls as it is read; a
// number other than combobox1's index goes to windowNumber (the data source
// and the window positions).
class ControlSettingsSink : public SettingsSink {
 public:
  ControlSettingsSink(MainWindowWidgets& ui,
                      std::function<void(SettingField field, int value)> windowNumber)
      : ui_(ui), windowNumber_(std::move(windowNumber)) {}
  void setText(SettingField field, const std::string& text) override;
  void setNumber(SettingField field, int value) override;
  void setTicked(SettingField field, bool ticked) override;

 private:
  MainWindowWidgets& ui_;
  std::function<void(SettingField, int)> windowNumber_;
};

}  // namespace vv
