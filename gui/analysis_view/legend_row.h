// The legend of the view's plots: a row of its own above the panels, so it
// never hides a curve.
//
//   MoveLegendToTopRow(plot);             // once, after the plot is made
//   ShowLegendRow(plot, graphCount > 0);  // after the traces change
#pragma once

#include <qcustomplot.h>

namespace kiv {

inline void MoveLegendToTopRow(QCustomPlot* plot) {
  plot->axisRect()->insetLayout()->take(plot->legend);
  plot->plotLayout()->insertRow(0);
  plot->plotLayout()->addElement(0, 0, plot->legend);
  plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
  plot->legend->setBorderPen(Qt::NoPen);
  plot->plotLayout()->setRowStretchFactor(0, 0.001);
}

// An empty legend would cap the layout's column at its own tiny maximum
// width and squeeze the panels: it leaves the layout while it is empty.
inline void ShowLegendRow(QCustomPlot* plot, bool show) {
  QCPLayoutGrid* layout = plot->plotLayout();
  const bool placed = plot->legend->layout() == layout;
  if (show && !placed) layout->addElement(0, 0, plot->legend);
  if (!show && placed) layout->take(plot->legend);
  plot->legend->setVisible(show);
}

}  // namespace kiv
