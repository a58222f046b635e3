#include "viewer/object_catalogue.h"

#include <stdexcept>
#include <unordered_map>

#include "base/ascii_text.h"

namespace vv {

// object_catalogue.txt as built in (object_catalogue_text.cpp, made by CMake).
extern const char* const kObjectCatalogueText;

namespace {

std::string_view trimmed(std::string_view s) { return vv::trimmed(s, kLineBlanks); }

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t pos = 0;;) {
    const std::size_t bar = line.find('|', pos);
    out.push_back(trimmed(line.substr(pos, bar == std::string_view::npos ? bar : bar - pos)));
    if (bar == std::string_view::npos) return out;
    pos = bar + 1;
  }
}

struct Catalogue {
  std::vector<CatalogueObject> objects;
  std::unordered_map<std::string, std::size_t> byKey;
};

const Catalogue& catalogue() {
  static const Catalogue c = [] {
    Catalogue c;
    const std::string_view text = kObjectCatalogueText;
    int lineNo = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = trimmed(text.substr(pos, end - pos));
      pos = end + 1;
      ++lineNo;
      if (line.empty() || line.front() == '#') continue;
      const auto f = fields(line);
      const std::string where = "object_catalogue.txt line " + std::to_string(lineNo);
      if (f.size() < 3) throw std::logic_error(where + ": fewer than 3 fields");
      const auto p = parseSkyPositionText(std::string(f[1]) + " " + std::string(f[2]));
      if (!p || (f[2].front() != '+' && f[2].front() != '-'))
        throw std::logic_error(where + ": not a position");
      CatalogueObject o{std::string(f[0]), {}, *p};
      for (std::size_t i = 3; i < f.size(); ++i) o.others.emplace_back(f[i]);
      std::vector<std::string> names = o.others;
      names.push_back(o.name);
      for (const std::string& n : names) {
        const std::string key = objectNameKey(n);
        if (key.empty() || !c.byKey.emplace(key, c.objects.size()).second)
          throw std::logic_error(where + ": the name " + n + " is empty or listed before");
      }
      c.objects.push_back(std::move(o));
    }
    return c;
  }();
  return c;
}

}  // namespace

const std::vector<CatalogueObject>& builtinObjects() { return catalogue().objects; }

std::string objectNameKey(std::string_view name) {
  std::string key;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (name.substr(i).starts_with("\xE2\x80\x99")) {  // U+2019, a typographic apostrophe
      i += 2;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '.' || c == '-' || c == '_' || c == '\'') continue;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (const auto& [longForm, shortForm] : {std::pair{"messier", "m"}, std::pair{"caldwell", "c"}})
    if (key.starts_with(longForm) && key.size() > std::string_view(longForm).size() &&
        key[std::string_view(longForm).size()] >= '0' &&
        key[std::string_view(longForm).size()] <= '9')
      key = shortForm + key.substr(std::string_view(longForm).size());
  return key;
}

const CatalogueObject* findBuiltinObject(std::string_view name) {
  const Catalogue& c = catalogue();
  const auto it = c.byKey.find(objectNameKey(name));
  return it == c.byKey.end() ? nullptr : &c.objects[it->second];
}

std::optional<FoundObject> findObject(std::string_view text, const OnlineResolver& online,
                                      std::string& message) {
  message.clear();
  const std::string_view t = trimmed(text);
  if (const auto p = parseSkyPositionText(t)) return FoundObject{*p, FoundBy::Position, ""};
  if (const CatalogueObject* o = findBuiltinObject(t))
    return FoundObject{o->position, FoundBy::BuiltinList, o->name};
  if (!t.empty() && online) {
    if (const auto p = online(std::string(t), message))
      return FoundObject{*p, FoundBy::Resolver, ""};
    return std::nullopt;
  }
  message = std::string(t) + " is neither a position nor a known object name";
  return std::nullopt;
}

}  // namespace vv
