// What the window tests share: a main() that runs offscreen, the fake dialogs
// and FITS files of tests/support, and a stand-in for the extraction library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include "support/fake_dialogs.h"
#include "support/fits_bytes.h"
#include "ui/extraction_link.h"

namespace vv::testing {

using vv::test::FakeDialogs;
using vv::test::fixedCard;

// Records every request and answers with a fixed result; with a result of 0
// it copies sourceFile to the request's result file, as the library would
// write one.
class RecordingLink : public ExtractionLink {
 public:
  int imageExtract(const ExtractionRequest& request) override {
    requests.push_back(request);
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursorShapes.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    if (result == 0 && !sourceFile.empty()) {
      std::ifstream in(sourceFile, std::ios::binary);
      std::ofstream out(request.resultFile, std::ios::binary);
      out << in.rdbuf();
    }
    return result;
  }
  int result = 0;
  std::string sourceFile;
  std::vector<ExtractionRequest> requests;
  std::vector<Qt::CursorShape> cursorShapes;  // the pointer at each call
};

// A FITS file of the given cards (END and padding added) and data bytes
// (padded with zeros to the block end).
inline void writeFits(const std::string& path, const std::vector<std::string>& cards,
                      const std::vector<std::uint8_t>& data) {
  std::ofstream(path, std::ios::binary)
      << vv::test::header(cards) +
             vv::test::padToBlock(std::string(data.begin(), data.end()), '\0');
}

// An 8-bit image, rows as they lie in the file (the first is the bottom one).
inline void writeEightBitFits(const std::string& path, int width, int height,
                              const std::vector<std::uint8_t>& samples) {
  std::ofstream(path, std::ios::binary)
      << vv::test::imageFile(8, width, height, std::vector<double>(samples.begin(), samples.end()));
}

// A pointer move to (x, y) of widget, sent to it as it is (QTest reads the
// point (0, 0) as "the widget's centre").
inline void sendPointerMove(QWidget* widget, int x, int y) {
  const QPointF local(x, y);
  QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

}  // namespace vv::testing

// main(): offscreen unless told otherwise, before the application exists.
#define VV_GUI_TEST_MAIN(TestClass)                                                              \
  int main(int argc, char** argv) {                                                              \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication application(argc, argv);                                                        \
    TestClass test;                                                                              \
    return QTest::qExec(&test, argc, argv);                                                      \
  }
