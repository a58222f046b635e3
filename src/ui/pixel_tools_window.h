// "Pixel table and magnifier" (View menu): a small tool window that shows
// what lies about one FITS pixel of the shown picture, the one under the
// pointer or the fixed cross-hair (TRealsky::toolPixelChanged): a table of
// 5 x 5, 7 x 7 or 9 x 9 physical values (viewer/pixel_table.h) with the
// centre highlighted, and the picture there magnified 4, 8 or 16 times,
// nearest pixel, with a cross-hair over the centre pixel.
#pragma once

#include <QImage>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace vv {

class PictureSamples;
class Raster;

class PixelToolsWindow : public QWidget {
  Q_OBJECT

 public:
  // Hidden; a tool window of owner.
  explicit PixelToolsWindow(QWidget* owner);

  // The table and the magnifier about FITS pixel (x, y) of picture (the
  // rendered picture, FITS row 1 at the bottom) and of samples' file (none:
  // every value "-").
  void showAt(const Raster& picture, const PictureSamples* samples, int x, int y);

  int tableSize() const;      // 5, 7 or 9
  void setTableSize(int n);   // one of those
  int magnification() const;  // 4, 8 or 16
  void setMagnification(int m);

  // The magnifier: kMagnifierSize pixels square; the picture pixel that its
  // pixel (i, j) shows is at column first.x() + i / m, row first.y() + j / m of
  // the picture (0-based, top-down), m the magnification; the cross-hair is
  // the column and the row through the centre pixel's middle.
  static constexpr int kMagnifierSize = 144;
  const QImage& magnifierImage() const { return magnified_; }
  QPoint magnifierFirst() const { return first_; }
  QTableWidget* table() const { return table_; }

 private:
  QTableWidget* table_ = nullptr;
  QLabel* magnifier_ = nullptr;
  QComboBox* sizes_ = nullptr;
  QComboBox* magnifications_ = nullptr;
  QImage magnified_;
  QPoint first_;
};

}  // namespace vv
