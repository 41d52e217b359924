#include "app/kiv_app.h"

#include <QApplication>
#include <QFont>
#include <QString>
#include <QStringList>
#include <clocale>

#include "app/app_icon.h"
#include "app/file_chooser.h"
#include "app/kiv_dlg.h"
#include "app/message_box_sink.h"

namespace kiv {

CKivApp::CKivApp() : model_(NewCircuitModel()) {
  QCoreApplication::setOrganizationName(QString::fromUtf8(SETTINGS_ORGANIZATION_NAME));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(DESKTOP_FILE_NAME));
  QApplication::setWindowIcon(ApplicationIcon());
  QFont font = QApplication::font();
  font.setFamilies({QString::fromUtf8(JAPANESE_UI_FONT_FAMILY), font.family()});
  QApplication::setFont(font);
}

CKivApp::~CKivApp() = default;

bool CKivApp::InitInstance() {
  OpenFileDialogChooser files;
  MessageBoxSink messages;
  CKivDlg window(*model_, files, messages);
  window.exec();  // how it closed does not matter
  return false;
}

int RunWindow(int& argc, char** argv) {
  QApplication qt(argc, argv);
  // QApplication takes the user's locale; numbers are always read and
  // written with a full stop.
  std::setlocale(LC_NUMERIC, "C");
  CKivApp app;
  app.InitInstance();
  return 0;
}

}  // namespace kiv
