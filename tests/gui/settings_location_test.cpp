// Where the windows keep their settings: the XDG rules, for the analysis
// view's own file and for the file dialog's history (the classic window's
// only settings, which Qt keeps under "QtProject").
#include "gui/window/settings_location.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <string>

#include "gui/analysis_view/analysis_settings.h"

namespace kiv {
namespace {

class SettingsLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  // The environment as it was, and the settings paths it gives.
  void TearDown() override {
    for (const auto& [name, value] : saved_) Set(name, value);
    UseUserSettingsFolder();
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(SettingsLocationTest, FollowsTheXdgRules) {
  struct Case {
    std::optional<std::string> xdg_config_home, home, folder;
  };
  const Case cases[] = {
      {"/x/config", "/home/u", "/x/config"},
      {std::nullopt, "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {"relative", "/home/u", "/home/u/.config"},  // a relative path is ignored
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},  // not "/.config"
      {"config", "home", std::nullopt},
  };
  for (const Case& c : cases) {
    Set("XDG_CONFIG_HOME", c.xdg_config_home);
    Set("HOME", c.home);
    EXPECT_EQ(UserSettingsFolder(), c.folder)
        << "XDG_CONFIG_HOME " << c.xdg_config_home.value_or("(unset)") << ", HOME "
        << c.home.value_or("(unset)");
  }
}

TEST_F(SettingsLocationTest, PointsTheViewAndTheFileDialogAtTheFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  Set("XDG_CONFIG_HOME", QFile::encodeName(folder.path()).toStdString());
  Set("HOME", std::nullopt);
  ASSERT_TRUE(UseUserSettingsFolder());
  EXPECT_TRUE(AnalysisViewSettings()->fileName().startsWith(folder.path() + "/"))
      << AnalysisViewSettings()->fileName().toStdString();
  QSettings dialog(QSettings::UserScope, QStringLiteral("QtProject"));
  EXPECT_EQ(dialog.fileName(), folder.path() + "/QtProject.conf");
}

TEST_F(SettingsLocationTest, KeepsNothingWithoutAFolder) {
  Set("XDG_CONFIG_HOME", std::nullopt);
  Set("HOME", "");
  EXPECT_FALSE(UseUserSettingsFolder());
  for (const auto& settings :
       {AnalysisViewSettings(),
        std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("QtProject"))}) {
    EXPECT_FALSE(settings->fileName().startsWith(QStringLiteral("/.config")));
    settings->setValue(QStringLiteral("lastDirectory"), QStringLiteral("/tmp"));
    settings->sync();
    EXPECT_EQ(settings->status(), QSettings::AccessError);
    EXPECT_FALSE(QFile::exists(settings->fileName())) << settings->fileName().toStdString();
  }
}

}  // namespace
}  // namespace kiv
