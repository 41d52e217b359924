// `kiv FILE...`: the analysis view on its own, with the user's language.
//
//   return RunAnalysisView(argc, argv, {"examples/butterworth7.kiv"});
#pragma once

#include <string>
#include <vector>

class QLocale;
class QTranslator;

namespace kiv {

// Makes the application (see RunWithApplication), shows the view with the
// files and returns the status when it closes: 0, whatever the files held.
int RunAnalysisView(int& argc, char** argv, const std::vector<std::string>& files);

// Loads the view's translation for the locale (built into the library);
// false when it has none, which leaves the English source texts.
bool LoadViewTranslation(QTranslator& translator, const QLocale& locale);

// The view's texts in the user's language (Japanese or the English
// source); with qt_dialogs also Qt's own dialogs, from Debian's Qt
// translations. Idempotent.
void InstallViewTranslations(bool qt_dialogs);

}  // namespace kiv
