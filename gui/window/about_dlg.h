// The About box: the application icon, the name and version, one line on
// what Kiv does, and OK. Modal, fixed size; closes on OK, Enter or Esc.
//
//   CAboutDlg about(window);
//   about.exec();
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kiv {

constexpr const char* ABOUT_CAPTION = "バージョン情報 Kiv";
constexpr const char* ABOUT_VERSION_TEXT = "Kiv, Version 1.0";
constexpr const char* ABOUT_DESCRIPTION_TEXT = "受動フィルタの周波数特性と波形応答";

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  QLabel* IconLabel() const { return icon_; }
  QLabel* VersionLabel() const { return version_; }
  QLabel* DescriptionLabel() const { return description_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QLabel* icon_;
  QLabel* version_;
  QLabel* description_;
  QPushButton* ok_;
};

}  // namespace kiv
