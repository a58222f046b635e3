#include "ui/sky_files_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>

#include "fits/file_name.h"
#include "ui/error_guard.h"
#include "ui/extraction_link.h"
#include "ui/online_request.h"
#include "ui/file_drop.h"
#include "ui/image_window.h"
#include "ui/path_bytes.h"
#include "viewer/catalogue_table.h"
#include "viewer/data_source.h"
#include "viewer/request_queue.h"
#include "viewer/region_file.h"
#include "viewer/text_fields.h"

namespace vv {

namespace {

constexpr const char* kRegionFilter = "DS9 region files (*.reg)|*.reg|All files (*)|*";
constexpr const char* kCatalogueFilter =
    "Catalogue tables (*.xml;*.vot;*.votable;*.csv;*.tsv)|*.xml;*.vot;*.votable;*.csv;*.tsv|"
    "All files (*)|*";

bool hasSuffix(const QString& name, std::initializer_list<const char*> suffixes) {
  const QString suffix = QFileInfo(name).suffix();
  for (const char* s : suffixes)
    if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The regions' file name beside the picture's: "m31.fits" -> "m31.reg".
std::string regionNameOf(const std::string& pictureFile) {
  std::string name = fileNamePart(pictureFile);
  if (name.empty()) return "regions.reg";
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name + ".reg";
}

}  // namespace

bool SkyFilesMenu::isRegionFileName(const QString& name) { return hasSuffix(name, {"reg"}); }

bool SkyFilesMenu::isCatalogueFileName(const QString& name) {
  return hasSuffix(name, {"xml", "vot", "votable", "csv", "tsv"});
}

SkyFilesMenu::SkyFilesMenu(QWidget* owner, QMenu* file, QAction* after, DialogProvider& dialogs,
                           std::function<TRealsky*()> window, std::function<ExtractionLink*()> link,
                           RequestQueue& queue)
    : QObject(owner),
      owner_(owner),
      dialogs_(dialogs),
      window_(std::move(window)),
      link_(std::move(link)),
      queue_(queue) {
  const QList<QAction*> items = file->actions();
  const qsizetype at = items.indexOf(after);
  QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
  const std::pair<const char*, QString> entries[] = {
      {"OpenRegions1", QStringLiteral("Open re&gions\u2026")},
      {"SaveRegions1", QStringLiteral("Save regio&ns\u2026")},
      {"OpenCatalogue1", QStringLiteral("Open &catalogue\u2026")},
      {"CatalogueLimit1", QStringLiteral("Catalogue &magnitude limit\u2026")},
      {"CatalogueLabels1", QStringLiteral("Catalogue label col&umn\u2026")},
      {"ConeSearch1", QStringLiteral("C&one search\u2026")},
  };
  void (SkyFilesMenu::*const handlers[])() = {
      &SkyFilesMenu::openRegionsClick,   &SkyFilesMenu::saveRegionsClick,
      &SkyFilesMenu::openCatalogueClick, &SkyFilesMenu::magnitudeLimitClick,
      &SkyFilesMenu::labelColumnClick,   &SkyFilesMenu::coneSearchClick};
  QAction* separator = new QAction(file);
  separator->setSeparator(true);
  separator->setObjectName(QStringLiteral("N6"));
  file->insertAction(before, separator);
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    auto* item = new QAction(entries[i].second, file);
    item->setObjectName(QLatin1String(entries[i].first));
    file->insertAction(before, item);
    const auto handler = handlers[i];
    connect(item, &QAction::triggered, this, [this, handler] {
      guarded(owner_, dialogs_, [this, handler] { (this->*handler)(); });
    });
  }

  // The region edit mode, off at start; the picture window's document keeps it.
  QMenu* edit = new QMenu(QStringLiteral("Region &edit mode"), file);
  edit->setObjectName(QStringLiteral("RegionEdit1"));
  edit->menuAction()->setObjectName(QStringLiteral("RegionEdit1"));
  file->insertMenu(before, edit);
  auto* modes = new QActionGroup(edit);
  const std::tuple<const char*, QString, std::optional<RegionShape>, QKeySequence> kinds[] = {
      {"EditOff1", QStringLiteral("&Off"), std::nullopt,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
      {"EditCircles1", QStringLiteral("Draw &circles"), RegionShape::circle,
       QKeySequence(Qt::CTRL | Qt::Key_E)},
      {"EditBoxes1", QStringLiteral("Draw &boxes"), RegionShape::box, QKeySequence()},
      {"EditPoints1", QStringLiteral("Draw &points"), RegionShape::point, QKeySequence()},
  };
  for (const auto& [name, text, shape, key] : kinds) {
    QAction* item = edit->addAction(text);
    item->setObjectName(QLatin1String(name));
    item->setCheckable(true);
    item->setChecked(!shape);
    item->setShortcut(key);
    modes->addAction(item);
    connect(item, &QAction::triggered, this, [this, shape = shape] {
      guarded(owner_, dialogs_, [this, shape] { window_()->document().regionEditMode = shape; });
    });
  }

  // Dropped onto the main window or a picture window: read into the current
  // picture window, as the items read them.
  auto* drops = new FileDropFilter(
      [this](const QString& path) {
        guarded(owner_, dialogs_, [this, path] {
          if (isRegionFileName(path))
            openRegions(pathBytes(path));
          else
            openCatalogue(pathBytes(path));
        });
      },
      [](QObject* child) { return qobject_cast<TRealsky*>(child) != nullptr; }, this,
      [](const QString& name) { return isRegionFileName(name) || isCatalogueFileName(name); });
  drops->watch(owner);
}

void SkyFilesMenu::openRegions(const std::string& path) {
  window_()->showRegions(readDs9RegionFile(path));
}

void SkyFilesMenu::openCatalogue(const std::string& path) {
  CatalogueTable table = readCatalogueFile(path);
  const CatalogueColumns columns = findCatalogueColumns(table);
  if (columns.ra < 0 || columns.dec < 0)
    throw std::runtime_error(path + ": no right ascension and declination columns found");
  window_()->showCatalogue(std::move(table));
}

void SkyFilesMenu::openGiven(const std::string& regions, const std::string& catalogue) {
  if (!regions.empty()) guarded(owner_, dialogs_, [&] { openRegions(regions); });
  if (!catalogue.empty()) guarded(owner_, dialogs_, [&] { openCatalogue(catalogue); });
}

void SkyFilesMenu::openRegionsClick() {
  const QString path = dialogs_.openFile(owner_, QStringLiteral("Open regions"),
                                         QLatin1String(kRegionFilter), regionsDialog_);
  if (!path.isEmpty()) openRegions(pathBytes(path));
}

void SkyFilesMenu::saveRegionsClick() {
  TRealsky* window = window_();
  const RegionFile& regions = window->document().regions;
  if (regions.entries.empty()) throw std::runtime_error("There are no regions to save.");
  const std::optional<QString> chosen =
      dialogs_.saveFile(owner_, pathText(regionNameOf(window->document().file)),
                        QLatin1String(kRegionFilter), regionsDialog_);
  if (!chosen) return;
  const std::string path = pathBytes(*chosen);
  if (const Result written = writeDs9RegionFile(path, regions); !written)
    throw std::runtime_error("Cannot write " + written.message);  // "PATH: reason"
}

void SkyFilesMenu::openCatalogueClick() {
  const QString path = dialogs_.openFile(owner_, QStringLiteral("Open catalogue"),
                                         QLatin1String(kCatalogueFilter), catalogueDialog_);
  if (!path.isEmpty()) openCatalogue(pathBytes(path));
}

void SkyFilesMenu::magnitudeLimitClick() {
  TRealsky* window = window_();
  CatalogueView& view = window->document().catalogueView;
  const QString now =
      view.magnitudeLimit ? QString::number(*view.magnitudeLimit, 'g', 6) : QString();
  const std::optional<QString> text =
      dialogs_.askText(owner_, QStringLiteral("Catalogue magnitude limit"),
                       QStringLiteral("Faintest magnitude drawn (empty: all):"), now);
  if (!text) return;
  const std::string s(trimmedBlanks(text->toStdString()));
  if (s.empty()) {
    view.magnitudeLimit.reset();
  } else {
    double limit = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), limit);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(limit))
      throw std::runtime_error("'" + s + "' is not a magnitude.");
    view.magnitudeLimit = limit;
  }
  window->skyFiguresChanged();
}

void SkyFilesMenu::labelColumnClick() {
  TRealsky* window = window_();
  const CatalogueTable& table = window->document().catalogue;
  if (table.columns.empty()) throw std::runtime_error("No catalogue is shown.");
  CatalogueView& view = window->document().catalogueView;
  QStringList names;
  for (const CatalogueColumn& c : table.columns) names << QString::fromStdString(c.name);
  const QString now = view.labelColumn >= 0 ? names[view.labelColumn] : QString();
  const std::optional<QString> text =
      dialogs_.askText(owner_, QStringLiteral("Catalogue label column"),
                       QStringLiteral("Column whose values label the markers (empty: none):\n") +
                           names.join(QStringLiteral(", ")),
                       now);
  if (!text) return;
  const std::string name(trimmedBlanks(text->toStdString()));
  const int column = name.empty() ? -1 : catalogueColumnNamed(table, name);
  if (!name.empty() && column < 0)
    throw std::runtime_error("The catalogue has no column '" + name + "'.");
  view.labelColumn = column;
  window->skyFiguresChanged();
}

void SkyFilesMenu::coneSearchClick() {
  ExtractionLink* link = link_();
  std::string message;
  const std::vector<OnlineSurvey> services =
      link ? link->coneServices(message) : std::vector<OnlineSurvey>{};
  if (services.empty())
    throw std::runtime_error("No cone search service: " +
                             (link ? message : std::string("libgetdss.so is not loaded")));
  QStringList lines;
  for (const OnlineSurvey& s : services) lines << QString::fromStdString(s.name + "  " + s.title);
  const std::optional<QString> text =
      dialogs_.askText(owner_, QStringLiteral("Cone search"),
                       QStringLiteral("Catalogue service over the picture's field:\n") +
                           lines.join(QLatin1Char('\n')),
                       QString::fromStdString(lastConeService_));
  if (!text) return;
  const std::string name(trimmedBlanks(text->toStdString()));
  if (std::none_of(services.begin(), services.end(),
                   [&](const OnlineSurvey& s) { return s.name == name; }))
    throw std::runtime_error("No cone search service is named '" + name + "'.");
  lastConeService_ = name;
  coneSearch(name);
}

void SkyFilesMenu::coneSearch(const std::string& service) {
  ExtractionLink* link = link_();
  if (!link) throw std::runtime_error("libgetdss.so is not loaded");
  TRealsky* window = window_();
  const PictureOverlay& overlay = window->overlay();
  const Overlay& field = overlay.overlay();
  if (overlay.pictureWidth() <= 0 || !field.solved)
    throw std::runtime_error("The picture has no plate solution for a cone search.");
  constexpr double kDegree = std::numbers::pi / 180;
  const double radiusDeg =
      std::min(10.0, std::hypot(overlay.pictureWidth() * field.arcsecondsPerPixelX,
                                overlay.pictureHeight() * field.arcsecondsPerPixelY) /
                         2 / 3600);
  const double ra = field.centre.ra / kDegree, dec = field.centre.dec / kDegree;
  QTemporaryDir folder;
  if (!folder.isValid())
    throw std::runtime_error("No temporary folder for the cone search's answer");
  const std::string answer = pathBytes(folder.filePath(QStringLiteral("cone.vot")));
  OnlineResult r;
  {
    const RequestQueue::Online running(queue_, RequestQueue::AfterOnline::drainSoon);
    r = runOnline(owner_, QStringLiteral("VESKAVUE"),
                  QStringLiteral("Cone search of %1").arg(QString::fromStdString(service)),
                  [&](const SurveyProgress& progress) {
                    return link->coneSearch(service, ra, dec, radiusDeg, answer, progress);
                  });
  }
  if (r.status != 0) throw std::runtime_error(libraryErrorWithWords(r.status, r.message));
  CatalogueTable table = readCatalogueFile(answer);
  // Shown in the window current now (a request may have replaced it meanwhile).
  window_()->showCatalogue(std::move(table));
}

}  // namespace vv
