#include "gui/analysis_view/analysis_entry.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "gui/analysis_view/analysis_window.h"
#include "gui/window/kiv_app.h"

// The compiled translations live in kiv_i18n.qrc inside the static library:
// registered by hand, or the linker drops them. Outside any namespace.
static void RegisterTranslationResources() { Q_INIT_RESOURCE(kiv_i18n); }

namespace kiv {

bool LoadViewTranslation(QTranslator& translator, const QLocale& locale) {
  static const bool registered = (RegisterTranslationResources(), true);
  (void)registered;
  return translator.load(locale, QStringLiteral("kiv"), QStringLiteral("_"),
                         QStringLiteral(":/i18n"));
}

void InstallViewTranslations(bool qt_dialogs) {
  static QTranslator* view = nullptr;
  static QTranslator* qt = nullptr;
  const QLocale locale;
  if (view == nullptr) {
    view = new QTranslator(qApp);
    if (LoadViewTranslation(*view, locale)) {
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
