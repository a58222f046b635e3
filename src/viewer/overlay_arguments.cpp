#include "viewer/overlay_arguments.h"

#include <string_view>

namespace vv {

OverlayFiles takeOverlayFiles(std::vector<std::string>& arguments) {
  OverlayFiles files;
  std::vector<std::string> rest;
  rest.reserve(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    std::string* target = nullptr;
    std::string_view option;
    for (const auto& [name, field] : {std::pair{std::string_view("--regions"), &files.regions},
                                      std::pair{std::string_view("--catalog"), &files.catalogue}}) {
      if (a == name || (a.size() > name.size() && a.starts_with(name) && a[name.size()] == '=')) {
        target = field;
        option = name;
      }
    }
    if (!target) {
      rest.push_back(a);
      continue;
    }
    if (a.size() > option.size())
      *target = a.substr(option.size() + 1);
    else if (i + 1 < arguments.size())
      *target = arguments[++i];
    else
      target->clear();
    if (target->empty()) files.error = std::string(option) + " needs a file name";
  }
  arguments = std::move(rest);
  return files;
}

}  // namespace vv
