// Regions and catalogues over the picture: opened from the File menu, dropped
// onto a window or named at start, saved again; the catalogue's magnitude
// limit, labels, hover and selection; all on the sky when the field is cut
// again or zoomed.
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "menu_fixtures.h"
#include "ui/catalogue_pointer.h"
#include "ui/extraction_link.h"
#include "ui/image_window.h"
#include "ui/sky_files_menu.h"
#include "viewer/region_edit.h"
#include "viewer/region_file.h"
#include "viewer/request_queue.h"

using menutest::Harness;
using vv::test::fixedCard;

namespace {

// 200 x 160 pixels of 2"/pixel centred (pixel 100.5, 80.5) on (10.6847,
// +41.2687) deg, shifted by dx pixels: a field cut again further east.
void writeField(const QString& path, double dx = 0) {
  menutest::FitsFixture f;
  f.width = 200;
  f.height = 160;
  f.cards = {fixedCard("CRVAL1", "10.6847"),
             fixedCard("CRVAL2", "41.2687"),
             fixedCard("CRPIX1", std::to_string(100.5 + dx)),
             fixedCard("CRPIX2", "80.5"),
             fixedCard("CDELT1", "-0.000555555556"),
             fixedCard("CDELT2", "0.000555555556")};
  f.samples.assign(200 * 160, 1000);
  menutest::writeFits(path, f);
}

void writeText(const QString& path, const char* text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// The centre, one 20" east (10.01 pixels left) and one far outside the field.
constexpr const char* kCatalogue =
    "name,ra,dec,mag\nA,10.6847,41.2687,8\nB,10.69210,41.2687,14\nC,100,41,5\n";
constexpr const char* kRegions = "fk5\ncircle(10.6847,41.2687,20\") # color=red text={M31}\n";

void open(Harness& h, const char* item, const QString& path) {
  h.dialogs().openAnswers.push_back({path});
  QAction* action = h.w().findChild<QAction*>(QLatin1String(item));
  QVERIFY2(action, item);
  action->trigger();
}

void loadField(Harness& h, const QString& path) {
  h.dialogs().openAnswers.push_back({path});
  widgetsOf(h.w()).LoadFITSfile1->trigger();
}

const std::vector<vv::CatalogueMarker>& markers(Harness& h) {
  return h.w().imageWindow()->overlay().markers();
}

void press(QWidget* control, QPoint at) {
  QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), control->mapToGlobal(QPointF(at)),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &e);
}

void mouse(QWidget* control, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), control->mapToGlobal(QPointF(at)), button, buttons,
                Qt::NoModifier);
  QCoreApplication::sendEvent(control, &e);
}

void dragFrom(QWidget* control, QPoint from, QPoint to) {
  mouse(control, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(control, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  mouse(control, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  mouse(control, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void move(QWidget* control, QPoint at) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), control->mapToGlobal(QPointF(at)), Qt::NoButton,
                Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &e);
}

// A library whose cone search records what it was asked and answers a
// VOTable of two sources, or fails as told.
class ConeLink : public vv::ExtractionLink {
 public:
  int imageExtract(const vv::ExtractionRequest&) override { return 6; }
  std::vector<vv::OnlineSurvey> coneServices(std::string& message) override {
    message.clear();
    return {{"gaia-dr3", "Gaia DR3 (VizieR I/355)"}, {"local", "Local"}};
  }
  vv::OnlineResult coneSearch(const std::string& service, double raDeg, double decDeg,
                              double radiusDeg, const std::string& resultFile,
                              const vv::SurveyProgress&) override {
    asked = {service, raDeg, decDeg, radiusDeg};
    if (fail) return {GETDSS_NOT_VOTABLE, "the service sent no VOTable", "", ""};
    QFile f(QString::fromStdString(resultFile));
    if (!f.open(QIODevice::WriteOnly)) return {GETDSS_RESULT_NOT_WRITABLE, "", "", ""};
    f.write(
        "<VOTABLE><RESOURCE><TABLE><FIELD name=\"ra\" datatype=\"double\"/>"
        "<FIELD name=\"dec\" datatype=\"double\"/><DATA><TABLEDATA>"
        "<TR><TD>10.6847</TD><TD>41.2687</TD></TR><TR><TD>10.69</TD><TD>41.27</TD></TR>"
        "</TABLEDATA></DATA></TABLE></RESOURCE></VOTABLE>");
    return {};
  }
  struct Asked {
    std::string service;
    double ra = 0, dec = 0, radius = 0;
  } asked;
  bool fail = false;
};

}  // namespace

class SkyFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // Opened from the menu, the figures stay on the sky when another field is
  // loaded (the window made again) and when the picture is zoomed.
  void openedFromTheMenuAndKeptOnTheSky() {
    Harness h;
    writeField(h.path("a.fits"));
    writeField(h.path("b.fits"), 30);
    writeText(h.path("stars.csv"), kCatalogue);
    writeText(h.path("m31.reg"), kRegions);
    loadField(h, h.path("a.fits"));
    open(h, "OpenCatalogue1", h.path("stars.csv"));
    open(h, "OpenRegions1", h.path("m31.reg"));
    QVERIFY2(h.dialogs().messages.empty(), qPrintable(h.dialogs().firstText()));
    QCOMPARE(h.dialogs().opens.back().title, QStringLiteral("Open regions"));
    QCOMPARE(markers(h).size(), std::size_t{2});
    QVERIFY(std::fabs(markers(h)[0].fits.x - 100.5) < 1e-3);
    QVERIFY(std::fabs(markers(h)[1].fits.x - (100.5 - 10.013)) < 0.01);
    QCOMPARE(h.w().shown().regions.entries.size(), std::size_t{1});

    // Another field 30 pixels further east, in a new window: the sources
    // move 30 pixels right.
    vv::TRealsky* before = h.w().imageWindow();
    loadField(h, h.path("b.fits"));
    QVERIFY(h.w().imageWindow() != before);
    QCOMPARE(markers(h).size(), std::size_t{2});
    QVERIFY2(std::fabs(markers(h)[0].fits.x - 130.5) < 1e-3,
             qPrintable(QString::number(markers(h)[0].fits.x)));
    QCOMPARE(h.w().shown().regions.entries.size(), std::size_t{1});

    // Zoomed in twice: the same source under the pointer at twice the place.
    vv::TRealsky* w = h.w().imageWindow();
    vv::CataloguePointer* pointer = w->cataloguePointer();
    const QSize size = w->Image1->size();
    const auto controlOf = [&](const vv::CatalogueMarker& m, int zoom) {
      return QPoint(int(m.at.x * zoom), int(m.at.y * zoom));
    };
    QCOMPARE(pointer->rowAt(controlOf(markers(h)[1], 1).x(), controlOf(markers(h)[1], 1).y()),
             std::optional<std::size_t>(1));
    w->FormMouseWheelDown();
    QCOMPARE(w->Image1->size(), 2 * size);
    QCOMPARE(pointer->rowAt(controlOf(markers(h)[1], 2).x(), controlOf(markers(h)[1], 2).y()),
             std::optional<std::size_t>(1));
    QCOMPARE(pointer->rowAt(controlOf(markers(h)[1], 1).x(), controlOf(markers(h)[1], 1).y()),
             std::nullopt);
  }

  void unreadableFilesAreRefusedAndChangeNothing_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("region file with another shape") << "OpenRegions1"
                                                    << "fk5\nannulus(1,2,3,4)\n"
                                                    << "line 2";
    QTest::newRow("catalogue without positions") << "OpenCatalogue1"
                                                 << "a,b\n1,2\n"
                                                 << "no right ascension and declination";
    QTest::newRow("VOTable that is not well formed") << "OpenCatalogue1"
                                                     << "<VOTABLE><RESOURCE>"
                                                     << "bad.txt";
  }
  void unreadableFilesAreRefusedAndChangeNothing() {
    QFETCH(QString, item);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Harness h;
    writeField(h.path("a.fits"));
    writeText(h.path("stars.csv"), kCatalogue);
    writeText(h.path("m31.reg"), kRegions);
    writeText(h.path("bad.txt"), text.toLatin1().constData());
    loadField(h, h.path("a.fits"));
    open(h, "OpenCatalogue1", h.path("stars.csv"));
    open(h, "OpenRegions1", h.path("m31.reg"));
    open(h, qPrintable(item), h.path("bad.txt"));
    QCOMPARE(h.dialogs().messages.size(), std::size_t{1});
    QVERIFY2(h.dialogs().firstText().contains(message), qPrintable(h.dialogs().firstText()));
    QCOMPARE(h.w().shown().catalogue.rows.size(), std::size_t{3});
    QCOMPARE(h.w().shown().regions.entries.size(), std::size_t{1});
  }

  // Saved, the regions read back the same; with none there is nothing to save;
  // a file that cannot be written is named once, with the reason.
  void savedRegionsReadBack() {
    Harness h;
    writeField(h.path("a.fits"));
    writeText(h.path("m31.reg"), kRegions);
    loadField(h, h.path("a.fits"));
    QAction* save = h.w().findChild<QAction*>(QStringLiteral("SaveRegions1"));
    save->trigger();
    QCOMPARE(h.dialogs().messages.size(), std::size_t{1});
    QCOMPARE(h.dialogs().firstText(), QStringLiteral("There are no regions to save."));
    QVERIFY(h.dialogs().saves.empty());

    open(h, "OpenRegions1", h.path("m31.reg"));
    h.dialogs().saveAnswers.push_back(h.path("out.reg"));
    save->trigger();
    QCOMPARE(h.dialogs().saves.back().initialName, QStringLiteral("a.reg"));
    QCOMPARE(h.dialogs().messages.size(), std::size_t{1});
    const vv::RegionFile back = vv::readDs9RegionFile(h.path("out.reg").toStdString());
    QCOMPARE(vv::ds9RegionsText(back), vv::ds9RegionsText(h.w().shown().regions));
    QCOMPARE(std::count_if(back.entries.begin(), back.entries.end(),
                           [](const vv::RegionFileEntry& e) { return !e.isComment; }),
             1);

    const QString unwritable = h.path("missing/out.reg");
    h.dialogs().saveAnswers.push_back(unwritable);
    save->trigger();
    QCOMPARE(h.dialogs().messages.size(), std::size_t{2});
    const QString failure = h.dialogs().messages.back().text;
    QCOMPARE(failure, QStringLiteral("Cannot write ") + unwritable + QStringLiteral(": ") +
                          QString::fromLocal8Bit(std::strerror(ENOENT)) + QLatin1Char('.'));
    QVERIFY(!QFileInfo::exists(unwritable));
  }

  // Dropped onto the picture window (or named at start) as the menu opens them.
  void droppedOrNamedAtStart() {
    Harness h;
    writeField(h.path("a.fits"));
    writeText(h.path("stars.CSV"), kCatalogue);
    writeText(h.path("m31.reg"), kRegions);
    loadField(h, h.path("a.fits"));
    vv::TRealsky* w = h.w().imageWindow();
    for (const char* name : {"stars.CSV", "m31.reg"}) {
      QMimeData mime;
      mime.setUrls({QUrl::fromLocalFile(h.path(name))});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &enter);
      QVERIFY2(enter.isAccepted(), name);
      QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &drop);
      QVERIFY(drop.isAccepted());
      QCoreApplication::processEvents();
    }
    QCOMPARE(h.w().imageWindow(), w);  // the picture stays
    QVERIFY2(h.dialogs().messages.empty(), qPrintable(h.dialogs().firstText()));
    QCOMPARE(h.w().shown().catalogue.rows.size(), std::size_t{3});
    QCOMPARE(h.w().shown().regions.entries.size(), std::size_t{1});

    Harness started;
    started.w().skyFiles().openGiven(h.path("m31.reg").toStdString(),
                                     h.path("missing.vot").toStdString());
    QCOMPARE(started.w().shown().regions.entries.size(), std::size_t{1});
    QCOMPARE(started.dialogs().messages.size(), std::size_t{1});
    QVERIFY2(started.dialogs().firstText().contains("missing.vot"),
             qPrintable(started.dialogs().firstText()));

    QVERIFY(vv::SkyFilesMenu::isCatalogueFileName("/d/x.VOTable"));
    QVERIFY(!vv::SkyFilesMenu::isCatalogueFileName("/d/x.fits"));
    QVERIFY(!vv::SkyFilesMenu::isRegionFileName("/d/reg"));
  }

  // The region edit mode: drawn, moved, resized and deleted with the mouse,
  // on the sky (fk5) so they stay there when the field is cut again; the
  // buttons do what they did with the mode off.
  void regionEditMode() {
    Harness h;
    writeField(h.path("a.fits"));
    writeField(h.path("b.fits"), 30);
    loadField(h, h.path("a.fits"));
    vv::TRealsky* w = h.w().imageWindow();
    QWidget* control = w->Image1;
    const auto item = [&](const char* name) {
      QAction* a = h.w().findChild<QAction*>(QLatin1String(name));
      if (!a) qFatal("no %s", name);
      return a;
    };
    const auto regions = [&]() -> std::vector<vv::RegionFileEntry>& {
      return h.w().shown().regions.entries;
    };
    const auto placeOf = [&](std::size_t i) {
      const vv::PictureOverlay& o = h.w().imageWindow()->overlay();
      return *vv::regionPlace(regions()[i].region,
                              {o.solution(), o.pictureHeight(), o.overlay().solved});
    };
    QSignalSpy clicked(w, &vv::TRealsky::positionClicked);

    // Off: a click is the picture's own.
    press(control, QPoint(60, 50));
    QCOMPARE(clicked.size(), 1);
    QVERIFY(regions().empty());

    item("EditCircles1")->trigger();
    dragFrom(control, QPoint(60, 50), QPoint(70, 50));
    QCOMPARE(clicked.size(), 1);  // the edit's, not the picture's
    QCOMPARE(regions().size(), std::size_t{1});
    const vv::Region& circle = regions()[0].region;
    QCOMPARE(circle.shape, vv::RegionShape::circle);
    QCOMPARE(circle.frame, vv::RegionFrame::fk5);
    QVERIFY2(std::fabs(circle.sizes[0] * 3600 - 20) < 0.2,
             qPrintable(QString::number(circle.sizes[0] * 3600)));
    QVERIFY(std::fabs(placeOf(0).centre.x - 60.5) < 0.01 &&
            std::fabs(placeOf(0).centre.y - 50.5) < 0.01);

    dragFrom(control, QPoint(61, 51), QPoint(91, 61));  // inside: moved
    QVERIFY2(std::fabs(placeOf(0).centre.x - 90.5) < 0.01 &&
                 std::fabs(placeOf(0).centre.y - 60.5) < 0.01,
             qPrintable(QString("%1,%2").arg(placeOf(0).centre.x).arg(placeOf(0).centre.y)));
    QVERIFY(std::fabs(placeOf(0).extent - 10) < 0.05);
    dragFrom(control, QPoint(100, 60), QPoint(105, 60));  // on the outline: resized
    QVERIFY2(std::fabs(placeOf(0).extent - 15) < 0.05,
             qPrintable(QString::number(placeOf(0).extent)));
    QCOMPARE(regions().size(), std::size_t{1});

    item("EditBoxes1")->trigger();
    dragFrom(control, QPoint(150, 120), QPoint(160, 125));
    QCOMPARE(regions().size(), std::size_t{2});
    QCOMPARE(regions()[1].region.shape, vv::RegionShape::box);
    QVERIFY(std::fabs(regions()[1].region.sizes[0] * 3600 - 40) < 0.4);
    QVERIFY(std::fabs(regions()[1].region.sizes[1] * 3600 - 20) < 0.4);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &del);
    QCOMPARE(regions().size(), std::size_t{1});

    item("EditPoints1")->trigger();
    dragFrom(control, QPoint(30, 30), QPoint(30, 30));
    QCOMPARE(regions().size(), std::size_t{2});
    QCOMPARE(regions()[1].region.shape, vv::RegionShape::point);
    mouse(control, QEvent::MouseButtonPress, QPoint(30, 30), Qt::RightButton, Qt::RightButton);
    QCOMPARE(regions().size(), std::size_t{1});

    // Drawn where the picture shows them; on the sky when cut again further east.
    const QImage image = control->grab().toImage();
    const QColor onOutline = image.pixelColor(105, 60);  // DS9's green
    QVERIFY2(onOutline.green() > 100 && onOutline.red() < 60 && onOutline.blue() < 60,
             qPrintable(onOutline.name()));
    item("EditOff1")->trigger();
    loadField(h, h.path("b.fits"));
    QVERIFY(h.w().imageWindow() != w);
    QVERIFY(std::fabs(placeOf(0).centre.x - 120.5) < 0.01);
    press(h.w().imageWindow()->Image1, QPoint(120, 60));  // off: no edit
    QCOMPARE(regions().size(), std::size_t{1});
  }

  // A cone search over the picture's field: its centre and the circle
  // through its corners asked for, the answer shown as a catalogue; a
  // failure named, the catalogue shown before kept.
  void coneSearchOfTheField() {
    Harness h;
    writeField(h.path("a.fits"));
    writeText(h.path("stars.csv"), kCatalogue);
    loadField(h, h.path("a.fits"));
    ConeLink link;
    vv::RequestQueue queue({[](vv::RequestQueue::Handler f) { f(); }, [](const std::string&) {}});
    QMenu file;
    QAction* first = file.addAction(QStringLiteral("first"));
    vv::SkyFilesMenu menu(
        &h.w(), &file, first, h.dialogs(), [&] { return h.w().imageWindow(); },
        [&] { return &link; }, queue);
    QAction* cone = file.findChild<QAction*>(QStringLiteral("ConeSearch1"));
    QVERIFY(cone);
    h.dialogs().textAnswers = {QStringLiteral("local")};
    cone->trigger();
    QVERIFY2(h.dialogs().messages.empty(), qPrintable(h.dialogs().firstText()));
    QCOMPARE(h.dialogs().asks.back().initial, QStringLiteral("gaia-dr3"));
    QVERIFY(h.dialogs().asks.back().label.contains("local  Local"));
    QCOMPARE(QString::fromStdString(link.asked.service), QStringLiteral("local"));
    QVERIFY(std::fabs(link.asked.ra - 10.6847) < 1e-4 &&
            std::fabs(link.asked.dec - 41.2687) < 1e-4);
    // 200 x 160 pixels of 2": a diagonal of 512.2", so 256.1" = 0.07114 deg.
    QVERIFY2(std::fabs(link.asked.radius - std::hypot(400, 320) / 2 / 3600) < 1e-4,
             qPrintable(QString::number(link.asked.radius)));
    QCOMPARE(h.w().shown().catalogue.rows.size(), std::size_t{2});
    QCOMPARE(markers(h).size(), std::size_t{2});

    open(h, "OpenCatalogue1", h.path("stars.csv"));
    link.fail = true;
    h.dialogs().textAnswers = {QStringLiteral("local"), QStringLiteral("nothing")};
    cone->trigger();
    QCOMPARE(h.dialogs().messages.size(), std::size_t{1});
    QVERIFY2(h.dialogs().firstText().contains("the service sent no VOTable"),
             qPrintable(h.dialogs().firstText()));
    cone->trigger();
    QCOMPARE(h.dialogs().messages.back().text,
             QStringLiteral("No cone search service is named 'nothing'."));
    QCOMPARE(h.w().shown().catalogue.rows.size(), std::size_t{3});
    QVERIFY(!queue.running());
  }

  // The magnitude limit leaves the fainter out; a label column labels the
  // markers; hover shows the row; a click selects, one beside clears.
  void limitLabelsHoverAndSelection() {
    Harness h;
    writeField(h.path("a.fits"));
    writeText(h.path("stars.csv"), kCatalogue);
    loadField(h, h.path("a.fits"));
    open(h, "OpenCatalogue1", h.path("stars.csv"));
    QAction* limit = h.w().findChild<QAction*>(QStringLiteral("CatalogueLimit1"));
    QAction* labels = h.w().findChild<QAction*>(QStringLiteral("CatalogueLabels1"));
    h.dialogs().textAnswers = {QStringLiteral(" 10 "), QStringLiteral("ten"), QStringLiteral("")};
    limit->trigger();
    QCOMPARE(markers(h).size(), std::size_t{1});
    QCOMPARE(h.dialogs().asks.back().title, QStringLiteral("Catalogue magnitude limit"));
    limit->trigger();  // refused: the limit stays
    QCOMPARE(h.dialogs().firstText(), QStringLiteral("'ten' is not a magnitude."));
    QCOMPARE(h.dialogs().asks.back().initial, QStringLiteral("10"));
    QCOMPARE(markers(h).size(), std::size_t{1});
    limit->trigger();  // empty: all again
    QCOMPARE(markers(h).size(), std::size_t{2});

    h.dialogs().textAnswers = {QStringLiteral("NAME"), QStringLiteral("colour")};
    labels->trigger();
    QCOMPARE(h.w().shown().catalogueView.labelColumn, 0);
    QVERIFY(h.dialogs().asks.back().label.contains("name, ra, dec, mag"));
    labels->trigger();
    QCOMPARE(h.dialogs().messages.back().text,
             QStringLiteral("The catalogue has no column 'colour'."));
    QCOMPARE(h.w().shown().catalogueView.labelColumn, 0);

    // Labels are drawn: more marker-coloured pixels than without them.
    vv::TRealsky* w = h.w().imageWindow();
    const auto orange = [&] {
      const QImage image = w->Image1->grab().toImage();
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          if (c.red() > 200 && c.green() > 120 && c.green() < 220 && c.blue() < 60) ++n;
        }
      return n;
    };
    const int labelled = orange();
    h.w().shown().catalogueView.labelColumn = -1;
    w->skyFiguresChanged();
    const int unlabelled = orange();
    QVERIFY2(unlabelled > 0 && labelled > unlabelled + 4,
             qPrintable(QString("%1 vs %2").arg(labelled).arg(unlabelled)));

    // Hover over B (picture pixel 90.5, 80.5 at zoom 1).
    vv::CataloguePointer* pointer = w->cataloguePointer();
    const vv::CatalogueMarker b = markers(h)[1];
    const QPoint atB(int(b.at.x), int(b.at.y));
    move(w->Image1, atB + QPoint(3, -2));
    QCOMPARE(pointer->hovered(), std::optional<std::size_t>(1));
    QCOMPARE(QToolTip::text(), QStringLiteral("name: B\nra: 10.69210\ndec: 41.2687\nmag: 14"));
    move(w->Image1, atB + QPoint(20, 20));
    QCOMPARE(pointer->hovered(), std::nullopt);

    QSignalSpy clicked(pointer, &vv::CataloguePointer::sourceClicked);
    QSignalSpy position(w, &vv::TRealsky::positionClicked);
    press(w->Image1, atB);
    QCOMPARE(h.w().shown().catalogueView.selectedRow, std::optional<std::size_t>(1));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].value<std::size_t>(), std::size_t{1});
    QCOMPARE(position.size(), 1);  // the click still sends the position as before
    // The selection is drawn in its own colour.
    const QImage image = w->Image1->grab().toImage();
    int cyan = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() < 60 && c.green() > 200 && c.blue() > 200) ++cyan;
      }
    QVERIFY(cyan > 10);
    press(w->Image1, atB + QPoint(40, 40));
    QCOMPARE(h.w().shown().catalogueView.selectedRow, std::nullopt);
    QCOMPARE(clicked.size(), 1);
  }
};

int main(int argc, char** argv) {
  SkyFilesTest test;
  return menutest::runGuiTests(test, argc, argv);
}

#include "sky_files_test.moc"
