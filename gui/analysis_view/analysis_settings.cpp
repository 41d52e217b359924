#include "gui/analysis_view/analysis_settings.h"

#include "gui/window/kiv_app.h"

namespace kiv {
namespace {

constexpr const char* ANALYSIS_VIEW_SETTINGS_NAME = "analysis-view";

}  // namespace

std::unique_ptr<QSettings> AnalysisViewSettings() {
  return std::make_unique<QSettings>(QSettings::UserScope,
                                     QString::fromUtf8(SETTINGS_ORGANIZATION_NAME),
                                     QString::fromLatin1(ANALYSIS_VIEW_SETTINGS_NAME));
}

}  // namespace kiv
