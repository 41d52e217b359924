// Where the analysis view keeps what it remembers (last directory, recent
// files, geometry): under Kiv's registered settings name, in a file of the
// view's own. The classic window stores nothing.
//
//   auto settings = AnalysisViewSettings();
//   settings->setValue("lastDirectory", dir);
#pragma once

#include <QSettings>
#include <memory>

namespace kiv {

std::unique_ptr<QSettings> AnalysisViewSettings();

}  // namespace kiv
