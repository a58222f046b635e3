// The image request as a user runs it from the main window: typing, "Get It",
// the picture, the error label, the centring click, the scroll bars. The real
// libgetdss.so cuts from the demo survey; a recording stand-in shows what the
// request hands over.
#include <cmath>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include "gui_test_support.h"
#include "sky/angle_text.h"
#include "ui/application_title.h"
#include "ui/image_window.h"
#include "ui/main_window.h"
#include "ui/main_window_test_access.h"

using namespace vv;
using namespace vv::testing;

class ImageRequestTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<Tmainwindow> main_;

  std::string path(const char* name) { return (dir_.path() + '/' + name).toStdString(); }
  std::string resultPath() { return path("real1.fit"); }
  TRealsky* window() { return main_->imageWindow(); }

  void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  void pressGetIt() { QTest::mouseClick(widgetsOf(*main_).Button1, Qt::LeftButton); }

  // The stand-in library, writing a 16-bit 60 x 40 gradient on success.
  RecordingLink* useRecordingLink(int result = 0) {
    std::vector<std::uint8_t> data;
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < 60; ++c) {
        const int v = c * 1000 + r * 10;
        data.push_back(static_cast<std::uint8_t>(v >> 8));
        data.push_back(static_cast<std::uint8_t>(v & 0xff));
      }
    writeFits(path("gradient.fit"),
              {fixedCard("SIMPLE", "T"), fixedCard("BITPIX", "16"), fixedCard("NAXIS", "2"),
               fixedCard("NAXIS1", "60"), fixedCard("NAXIS2", "40")},
              data);
    auto link = std::make_unique<RecordingLink>();
    link->result = result;
    link->sourceFile = path("gradient.fit");
    RecordingLink* raw = link.get();
    main_->setExtractionLink(std::move(link));
    return raw;
  }
  QColor errorColour() {
    return widgetsOf(*main_).error_get_it->palette().color(QPalette::WindowText);
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    state_ = std::make_unique<AppState>();
    state_->extractionLibraryPath = VV_GETDSS_LIBRARY;
    dialogs_ = std::make_unique<FakeDialogs>();
    main_ = std::make_unique<Tmainwindow>(*state_, *dialogs_);
    QVERIFY2(main_->extractionLibraryLoaded(), VV_GETDSS_LIBRARY);
    widgetsOf(*main_).Edit7->setText(VV_DEMO_SURVEY);
    widgetsOf(*main_).Edit8->setText(QString::fromStdString(resultPath()));
    widgetsOf(*main_).combobox1->setCurrentIndex(2);  // "4"
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    dialogs_->messages.clear();
  }
  void cleanup() {
    main_.reset();
    dialogs_.reset();
    state_.reset();
    std::filesystem::remove(resultPath());
  }

  void typedPositionGivesThePicture() {
    type(widgetsOf(*main_).Edit1, "2:32");
    type(widgetsOf(*main_).Edit2, "89:16");
    type(widgetsOf(*main_).Edit3, "10");
    type(widgetsOf(*main_).Edit4, "8");
    pressGetIt();
    QVERIFY2(dialogs_->messages.empty(),
             qPrintable(dialogs_->messages.empty() ? "" : dialogs_->messages[0].text));
    QCOMPARE(widgetsOf(*main_).error_get_it->text(), QString());
    QVERIFY(std::filesystem::exists(resultPath()));
    QCOMPARE(main_->shown().file, resultPath());
    QVERIFY(window()->isVisible());
    QCOMPARE(window()->windowTitle(), QString("real1.fit"));
    QCOMPARE(applicationTitle(), QString("VESKAVUE"));
    QCOMPARE(window()->windowIconText(), QString("VESKAVUE"));
    // A field 10' wide and 8' high at 1.7"/pixel, subsampled by 4.
    const Raster& picture = window()->picture();
    QCOMPARE(picture.width(), main_->shown().fits.header.naxis1);
    QCOMPARE(picture.height(), main_->shown().fits.header.naxis2);
    QVERIFY2(picture.width() > picture.height() && picture.width() > 60 && picture.width() < 120,
             qPrintable(QString("%1 x %2").arg(picture.width()).arg(picture.height())));
    QCOMPARE(window()->Image1->size(), QSize(picture.width(), picture.height()));
    int darkest = 255, brightest = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        darkest = std::min<int>(darkest, picture.row(y)[x]);
        brightest = std::max<int>(brightest, picture.row(y)[x]);
      }
    QVERIFY2(brightest - darkest > 100, qPrintable(QString("%1..%2").arg(darkest).arg(brightest)));
  }

  void libraryErrorShowsInRed() {
    widgetsOf(*main_).Edit7->setText(QString::fromStdString(path("no-such-survey")));
    pressGetIt();
    QCOMPARE(widgetsOf(*main_).error_get_it->text(), QString("Error: 2"));  // data location missing
    QCOMPARE(errorColour(), QColor(Qt::red));
    QVERIFY(!window()->isVisible());
    QCOMPARE(main_->shown().file, resultPath());
    QVERIFY(dialogs_->messages.empty());

    widgetsOf(*main_).Edit7->setText(VV_DEMO_SURVEY);
    pressGetIt();
    QCOMPARE(widgetsOf(*main_).error_get_it->text(), QString());
    QCOMPARE(errorColour(), main_->palette().color(QPalette::Button));
    QVERIFY(window()->isVisible());
  }

  void requestCarriesTheControls() {
    RecordingLink* link = useRecordingLink();
    state_->startDirectory = "/view/";
    struct Case {
      const char* name;
      const char* edit6;
      const char* edit7;
      const char* edit8;
      const char* supplementDir;
      const char* dataDir;
      const char* resultFile;
      const char* currentFitsFile;
    } cases[] = {
        // The folder and file rules are the viewer layer's (viewer_image_request_test);
        // here one case shows the three boxes reach them untrimmed.
        {"supplement name", "hicomp\t", " /data/ ", " a.fit", "/view//hicomp/", "/data/", "a.fit",
         "/view/ a.fit"},
    };
    for (const Case& c : cases) {
      widgetsOf(*main_).showpicture->setChecked(false);
      widgetsOf(*main_).Edit6->setText(c.edit6);
      widgetsOf(*main_).Edit7->setText(c.edit7);
      widgetsOf(*main_).Edit8->setText(c.edit8);
      pressGetIt();
      QVERIFY2(!link->requests.empty(), c.name);
      const ExtractionRequest& r = link->requests.back();
      QVERIFY2(r.supplementDir == c.supplementDir,
               qPrintable(QString("%1: %2").arg(c.name, r.supplementDir.c_str())));
      QVERIFY2(r.dataDir == c.dataDir,
               qPrintable(QString("%1: %2").arg(c.name, r.dataDir.c_str())));
      QVERIFY2(r.resultFile == c.resultFile,
               qPrintable(QString("%1: %2").arg(c.name, r.resultFile.c_str())));
      QVERIFY2(main_->shown().file == c.currentFitsFile,
               qPrintable(QString("%1: %2").arg(c.name, main_->shown().file.c_str())));
    }

    widgetsOf(*main_).Edit1->setText("02: 32");
    widgetsOf(*main_).Edit2->setText("+89: 16");
    widgetsOf(*main_).Edit3->setText("20");
    widgetsOf(*main_).Edit4->setText(" 12.5");
    widgetsOf(*main_).combobox1->setCurrentIndex(4);  // "10"
    widgetsOf(*main_).prompt_CD->setChecked(false);
    widgetsOf(*main_).source_selection->setCurrentIndex(3);
    pressGetIt();
    ExtractionRequest r = link->requests.back();
    QCOMPARE(r.source, 4);
    QCOMPARE(r.promptForCd, false);
    QCOMPARE(r.subsample, 10);
    QVERIFY(std::fabs(r.ra - (2 + 32 / 60.0) * M_PI / 12) < 1e-15);
    QVERIFY(std::fabs(r.dec - (89 + 16 / 60.0) * M_PI / 180) < 1e-15);
    QCOMPARE(r.width, 20.0);
    QCOMPARE(r.height, 12.5);
    QVERIFY(r.ownerWindow != 0);

    widgetsOf(*main_).source_selection->setCurrentIndex(-1);
    widgetsOf(*main_).prompt_CD->setChecked(true);
    pressGetIt();
    r = link->requests.back();
    QCOMPARE(r.source, 0);
    QCOMPARE(r.promptForCd, true);
    for (Qt::CursorShape shape : link->cursorShapes) QCOMPARE(shape, Qt::WaitCursor);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  void refusedTextIsShownAndCallsNoLibrary() {
    RecordingLink* link = useRecordingLink();
    main_->shown().file = "/earlier.fit";
    TRealsky* before = window();
    struct Case {
      const char* name;
      QLineEdit* edit;
      const char* text;
      const char* message;
    } cases[] = {
        {"width", widgetsOf(*main_).Edit3, "2o", "2o contains illegal character(s)!"},
        {"right ascension before the colon", widgetsOf(*main_).Edit1, "2h:30",
         "2h contains illegal character(s)!"},
        {"declination after the colon", widgetsOf(*main_).Edit2, "+89:1x",
         "1x contains illegal character(s)!"},
    };
    for (const Case& c : cases) {
      const QString kept = c.edit->text();
      c.edit->setText(c.text);
      dialogs_->messages.clear();
      pressGetIt();
      c.edit->setText(kept);
      QVERIFY2(dialogs_->messages.size() == 1, c.name);
      QCOMPARE(dialogs_->messages[0].text, QString(c.message));
      QVERIFY2(dialogs_->messages[0].icon == MessageIcon::error, c.name);
      // The request stopped after setting the title: the box carries it.
      QCOMPARE(dialogs_->messages[0].caption, QString(". . . . ."));
    }
    widgetsOf(*main_).combobox1->setCurrentIndex(-1);
    dialogs_->messages.clear();
    pressGetIt();
    QCOMPARE(dialogs_->messages.size(), std::size_t{1});
    QCOMPARE(dialogs_->messages[0].text, QString("'' is not a valid integer value."));

    QVERIFY(link->requests.empty());
    QCOMPARE(widgetsOf(*main_).error_get_it->text(), QString());
    QCOMPARE(main_->shown().file, std::string("/earlier.fit"));
    QCOMPARE(window(), before);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  void newFieldSizeRecreatesTheWindowOnceInPlace() {
    useRecordingLink();
    pressGetIt();  // the first shown request recreates: the flag starts set
    QPointer<TRealsky> first = window();
    QVERIFY(first->isVisible());
    first->move(150, 120);
    const QPoint place = first->pos();
    type(widgetsOf(*main_).Edit3, "15");
    pressGetIt();
    QPointer<TRealsky> second = window();
    QVERIFY(second != first);
    QCOMPARE(second->pos(), place);
    QVERIFY(second->isVisible());
    pressGetIt();
    QCOMPARE(window(), second.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(!second.isNull());
  }

  void unshownPictureOnlyWritesTheFile() {
    TRealsky* before = window();
    widgetsOf(*main_).showpicture->setChecked(false);
    pressGetIt();
    QCOMPARE(widgetsOf(*main_).error_get_it->text(), QString());
    QVERIFY(std::filesystem::exists(resultPath()));
    QCOMPARE(main_->shown().file, resultPath());
    QCOMPARE(window(), before);
    QVERIFY(!window()->isVisible());
    QVERIFY(window()->windowTitle().isEmpty());
    QVERIFY(window()->picture().empty());
  }

  void rightClickCentresOnThePointer() {
    pressGetIt();
    QVERIFY(window()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    TRealsky* shown = window();
    const QString oldRa = widgetsOf(*main_).Edit1->text(), oldDec = widgetsOf(*main_).Edit2->text();
    const QPoint at = window()->Image1->mapTo(window(), QPoint(10, 12));
    QTest::mouseMove(window()->windowHandle(), at);
    const SkyPosition pointed = main_->shown().lastMousePosition;
    std::filesystem::remove(resultPath());
    QTest::mouseClick(window()->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(widgetsOf(*main_).Edit1->text(),
             QString::fromStdString(raToMinutesText(pointed.ra, ':')));
    QCOMPARE(widgetsOf(*main_).Edit2->text(),
             QString::fromStdString(decToMinutesText(pointed.dec, ':')));
    QVERIFY(widgetsOf(*main_).Edit1->text() != oldRa || widgetsOf(*main_).Edit2->text() != oldDec);
    QVERIFY(std::filesystem::exists(resultPath()));           // a new request ran
    QCOMPARE(window(), shown);                                // the position is not a new size
    QCOMPARE(window()->windowTitle(), QString("real1.fit"));  // and it was shown
  }

  void userScrollingRendersAgain() {
    useRecordingLink();
    widgetsOf(*main_).auto_adjust->setChecked(false);
    pressGetIt();
    const std::uint8_t* shown = window()->picture().data();

    widgetsOf(*main_).background->setFocus();
    QTest::keyClick(widgetsOf(*main_).background, Qt::Key_Right);
    QCOMPARE(widgetsOf(*main_).background->value(), 1);
    QVERIFY(window()->picture().data() != shown);
    shown = window()->picture().data();

    QScrollBar* bar = widgetsOf(*main_).brightness;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(bar->width() - 3, bar->height() / 2));
    QCOMPARE(bar->value(), 1);
    QVERIFY(window()->picture().data() != shown);
    shown = window()->picture().data();

    // Positions set by the program are no scroll event.
    main_->controls().setScrollPositions(7, 9);
    QCOMPARE(widgetsOf(*main_).background->value(), 7);
    QCOMPARE(widgetsOf(*main_).brightness->value(), 9);
    QCOMPARE(window()->picture().data(), shown);
  }
};

VV_GUI_TEST_MAIN(ImageRequestTest)
#include "image_request_test.moc"
