// "Colour bar" (View menu): a small tool window with the colours of the shown
// picture's grey levels, left (level 0) to right (255), in its colour map,
// and under them the physical values they stand for (viewer/colour_bar.h),
// following every render of the window it is told about.
#pragma once

#include <vector>

#include <QWidget>

#include "viewer/colour_bar.h"

namespace vv {

class ColourBarWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ColourBarWindow(QWidget* owner);  // hidden; a tool window of owner

  void showScale(const FitsState& state, const DisplayScale& scale,
                 const PhysicalScaling& physical);
  const std::vector<ColourBarLabel>& labels() const { return labels_; }
  ColourMap colourMap() const { return map_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ColourBarLabel> labels_;
  ColourMap map_ = ColourMap::grey;
};

}  // namespace vv
