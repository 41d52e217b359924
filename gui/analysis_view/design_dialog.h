// File → New design…: a filter designed from its requirement, previewed as
// the user types, and saved as an ordinary circuit file that the view then
// opens as a trace.
//
//   auto* dialog = new DesignDialog(view);
//   connect(dialog, &DesignDialog::Saved, view, [view](const QString& path) {
//     view->OpenFiles(QStringList{path});
//   });
//   dialog->show();
//
// The fields are those of `kiv design`, with the same checks (the design
// core makes them). With a stock series chosen, the rounded ladder's trace
// is drawn beside the ideal one, and Save writes the rounded values.
#pragma once

#include <QDialog>
#include <QString>

#include "design/design_preview.h"

class QComboBox;
class QCheckBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kiv {

class DesignDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DesignDialog(QWidget* parent = nullptr);

  // The request the fields describe; an empty error when they describe one.
  design::DesignRequest Request(QString& error) const;
  // Designs and redraws from the fields (every edit calls it).
  void UpdatePreview();
  // Writes the design to path (its bytes) through the program's output
  // writer and emits Saved; an error text on failure.
  std::optional<QString> SaveTo(const QString& path);

  const design::DesignPreview& Preview() const { return preview_; }
  QCustomPlot* Plot() const { return plot_; }
  QLabel* MessageLabel() const { return message_; }
  QTableWidget* LeastOrders() const { return least_orders_; }

  // The fields, for tests and for a caller that fills them.
  QComboBox* TypeBox() const { return type_; }
  QComboBox* ResponseBox() const { return response_; }
  QSpinBox* OrderBox() const { return order_; }
  QCheckBox* LeastOrderBox() const { return least_order_; }
  QLineEdit* CutoffBox() const { return cutoff_; }
  QLineEdit* CenterBox() const { return center_; }
  QLineEdit* BandwidthBox() const { return bandwidth_; }
  QLineEdit* StopbandBox() const { return stopband_; }
  QDoubleSpinBox* RippleBox() const { return ripple_; }
  QDoubleSpinBox* AttenuationBox() const { return attenuation_; }
  QLineEdit* RsBox() const { return rs_; }
  QLineEdit* RlBox() const { return rl_; }
  QComboBox* FirstBox() const { return first_; }
  QComboBox* FormBox() const { return form_; }
  QComboBox* SeriesBox() const { return series_; }

 signals:
  void Saved(const QString& path);

 private:
  void OnSaveAs();
  void UpdateFieldStates();
  void ShowLeastOrders(const design::DesignRequest& request);
  void DrawPreview();

  QComboBox* type_;
  QComboBox* response_;
  QSpinBox* order_;
  QCheckBox* least_order_;
  QLineEdit* cutoff_;
  QLineEdit* center_;
  QLineEdit* bandwidth_;
  QLineEdit* stopband_;
  QDoubleSpinBox* ripple_;
  QDoubleSpinBox* attenuation_;
  QLineEdit* rs_;
  QLineEdit* rl_;
  QComboBox* first_;
  QComboBox* form_;  // elliptic: standard or a modified even-order form
  QComboBox* series_;
  QCustomPlot* plot_;
  QLabel* message_;
  QLabel* report_;
  QTableWidget* least_orders_;
  QPushButton* save_;
  design::DesignPreview preview_;
};

}  // namespace kiv
