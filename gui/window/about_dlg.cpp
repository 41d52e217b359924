#include "gui/window/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <algorithm>

#include "gui/window/app_icon.h"
#include "gui/window/dialog_units.h"

namespace kiv {
namespace {

// The template, in dialog units.
constexpr int ABOUT_WIDTH = 170;
constexpr int ABOUT_HEIGHT = 62;
constexpr int ICON_X = 14, ICON_Y = 14;
constexpr int TEXT_X = 42, VERSION_Y = 14, DESCRIPTION_Y = 26, TEXT_WIDTH = 114, TEXT_HEIGHT = 8;
constexpr int OK_X = 113, OK_Y = 41, OK_WIDTH = 50, OK_HEIGHT = 14;
constexpr int MARGIN = 7;  // kept right of and below the controls when a text needs more room

constexpr int ICON_PIXELS = 32;  // the desktop's usual size of a dialog icon

// Places a control at its template rectangle, widened to fit its text where
// the font needs more room than the template gave.
void Place(QWidget* control, const QRect& rect) {
  control->setGeometry(rect.x(), rect.y(), std::max(rect.width(), control->sizeHint().width()),
                       std::max(rect.height(), control->sizeHint().height()));
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent),
      icon_(new QLabel(this)),
      version_(new QLabel(QString::fromUtf8(ABOUT_VERSION_TEXT), this)),
      description_(new QLabel(QString::fromUtf8(ABOUT_DESCRIPTION_TEXT), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(QString::fromUtf8(ABOUT_CAPTION));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  const DialogUnits units(font());
  icon_->setPixmap(ApplicationIcon().pixmap(ICON_PIXELS, ICON_PIXELS));
  icon_->setGeometry(units.X(ICON_X), units.Y(ICON_Y), ICON_PIXELS, ICON_PIXELS);
  Place(version_, units.Rect(TEXT_X, VERSION_Y, TEXT_WIDTH, TEXT_HEIGHT));
  Place(description_, units.Rect(TEXT_X, DESCRIPTION_Y, TEXT_WIDTH, TEXT_HEIGHT));
  ok_->setDefault(true);
  Place(ok_, units.Rect(OK_X, OK_Y, OK_WIDTH, OK_HEIGHT));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  QRect used = units.Rect(0, 0, ABOUT_WIDTH, ABOUT_HEIGHT);
  for (const QWidget* control : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(version_),
                                 static_cast<QWidget*>(description_), static_cast<QWidget*>(ok_)}) {
    const QRect around = control->geometry().adjusted(0, 0, units.X(MARGIN), units.Y(MARGIN));
    used = used.united(around);
  }
  setFixedSize(used.width(), used.height());
}

}  // namespace kiv
