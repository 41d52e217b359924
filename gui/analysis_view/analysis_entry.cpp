#include "gui/analysis_view/analysis_entry.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "gui/analysis_view/analysis_window.h"
#include "gui/window/kiv_app.h"

namespace kiv {

void InstallViewTranslations(bool qt_dialogs) {
  static QTranslator* view = nullptr;
  static QTranslator* qt = nullptr;
  const QLocale locale;
  if (view == nullptr) {
    view = new QTranslator(qApp);
    if (view->load(locale, QStringLiteral("kiv"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
      QCoreApplication::installTranslator(view);
    }
  }
  if (qt_dialogs && qt == nullptr) {
    qt = new QTranslator(qApp);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt);
    }
  }
}

int RunAnalysisView(int& argc, char** argv, const std::vector<std::string>& files) {
  return RunWithApplication(argc, argv, [&] {
    SetUpApplication();
    InstallViewTranslations(true);
    QStringList paths;
    for (const std::string& file : files) paths << QFile::decodeName(file.c_str());
    ShowAnalysisView(paths, nullptr);
    return QApplication::exec();
  });
}

}  // namespace kiv
