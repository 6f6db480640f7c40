// The local player's profile and its edit view as the program draws them, opened by the
// lobby's profile button through a touch script; the frames are kept as artefacts.
#include <fstream>

#include "display-texts.h"
#include "game-engine/application-globals.h"
#include "game-engine/config-keys.h"
#include "game-engine/config-manager.h"
#include "game-engine/clan-detail-view.h"
#include "game-engine/clan-view.h"
#include "game-engine/korvanel-profile.h"
#include "platform/system/image-buffer.h"
#include "game-engine/user.h"
#include "program-run.h"
#include "tinselpark/lobby-scene.h"

namespace {

using engine::KorvanelProfileView;
using A = std::array<int, 3>;
using displaytest::has;
using displaytest::texts;

// The lobby's profile button, the Stats tab, the edit button and the crew button in a
// 960 x 640 view.
constexpr double kProfileButton[] = {680, 581};  // the footer picture's shadow
constexpr double kStatsTab[] = {600, 110};
constexpr double kEditButton[] = {210, 520};
constexpr double kCrewButton[] = {730, 330};
// The photo frame of the placeholder art, laid over the picture's border.
constexpr A kPictureBorder{235, 215, 150};

class KorvanelProfileViewDrawn : public visualtest::ProgramRun {
 protected:
  // Taps at the given times; returns the script's path.
  std::string script(const std::vector<std::pair<double, const double*>>& taps) {
    std::string path = folder / "touches.json";
    std::ofstream out(path);
    for (auto [t, at] : taps)
      out << R"({"t": )" << t << R"(, "phase": "began", "x": )" << at[0] << R"(, "y": )" << at[1] << "}\n"
          << R"({"t": )" << t + 0.05 << R"(, "phase": "ended", "x": )" << at[0] << R"(, "y": )" << at[1] << "}\n";
    return path;
  }
  std::shared_ptr<KorvanelProfileView> profile() { return tinselpark::lobbyPopups().profile.lock(); }
  // The settings with crews switched on.
  void enableCrews() {
    auto settings = platform::files::readPath(folder / "settings.json");
    ASSERT_TRUE(settings);
    platform::Value v = platform::parseJson(*settings);
    v["CLANS_ENABLED"] = true;
    ASSERT_TRUE(platform::files::writeAtomic(folder / "settings.json", v.dump()));
  }
  static A rgb(const platform::ImageBuffer& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2]};
  }
};

}  // namespace

TEST_F(KorvanelProfileViewDrawn, TheLobbysProfileButtonOpensTheOwnProfile) {
  bool seen = false;
  auto shot = run("player", "5", "profile-view.png", {"--touch-script", script({{3.5, kProfileButton}})}, [&] {
    auto view = profile();
    ASSERT_TRUE(view);
    seen = true;
    EXPECT_TRUE(view->group.alive());
    EXPECT_TRUE(view->ownProfile());
    auto onScreen = texts(view->group);
    for (const char* t : {"Profile", "Stats", "edit", "Connect"}) EXPECT_TRUE(has(onScreen, t)) << t;
    EXPECT_FALSE(has(onScreen, "Gifts"));
  });
  ASSERT_TRUE(seen);
  auto img = platform::loadImageFile(shot);
  ASSERT_TRUE(img);
  EXPECT_EQ(rgb(*img, 213, 320), kPictureBorder);  // the picture's border, on top of the lobby
}

TEST_F(KorvanelProfileViewDrawn, TheStatsTabListsTheConfiguredStatistics) {
  bool seen = false;
  auto shot = run("player", "5.5", "profile-stats.png",
                  {"--touch-script", script({{3.5, kProfileButton}, {4.5, kStatsTab}})}, [&] {
                    auto view = profile();
                    ASSERT_TRUE(view);
                    EXPECT_EQ(view->tabSelected, KorvanelProfileView::STATS_TAB);
                    platform::Value stats = engine::ConfigManager::getValue(STATS_CONFIG);
                    ASSERT_TRUE(stats.is_array());
                    ASSERT_TRUE(view->statsList);
                    ASSERT_EQ(view->statsList->rowCount(), stats.size());
                    for (std::size_t i = 0; i < stats.size(); ++i)
                      EXPECT_EQ(texts(view->statsList->row(i)).at(0), stats[i]["name"]) << i;
                    seen = true;
                  });
  ASSERT_TRUE(seen);
  auto img = platform::loadImageFile(shot);
  ASSERT_TRUE(img);
  EXPECT_NE(rgb(*img, 213, 320), kPictureBorder);  // the Profile tab is hidden
}

TEST_F(KorvanelProfileViewDrawn, TheEditButtonOpensTheEditView) {
  bool seen = false;
  auto shot = run("player", "5.5", "profile-edit-view.png",
                  {"--touch-script", script({{3.5, kProfileButton}, {4.5, kEditButton}})}, [&] {
                    auto view = profile();
                    ASSERT_TRUE(view);
                    auto edit = view->editView.lock();
                    ASSERT_TRUE(edit);
                    auto onScreen = texts(edit->group);
                    for (const char* t : {"NAME", "STATUS", "LOCATION", "CHANGE"}) EXPECT_TRUE(has(onScreen, t)) << t;
                    EXPECT_EQ(edit->nameField->getText(), engine::globalAppUser->getDisplayName());
                    seen = true;
                  });
  ASSERT_TRUE(seen);
  auto img = platform::loadImageFile(shot);
  ASSERT_TRUE(img);
  EXPECT_EQ(rgb(*img, 158, 205), kPictureBorder);  // the edit view's own picture
}

// With crews switched on, the profile leads a player without a crew to the crew list and
// a member to the crew's details.
TEST_F(KorvanelProfileViewDrawn, WithCrewsOnTheProfileLeadsToTheCrewViews) {
  enableCrews();
  server->addCrew("Night Owls", "engine-images/engine/crews/icons/crew_icon_3.png", "Ana");
  server->addCrew("Lucky Sevens", "engine-images/engine/crews/icons/crew_icon_7.png", "Bo");
  const auto taps = script({{3.5, kProfileButton}, {4.5, kCrewButton}});
  std::string userId;
  bool listed = false;
  run("player", "6", "profile-crew-list.png", {"--touch-script", taps}, [&] {
    auto view = profile();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->clanButton);
    EXPECT_EQ(view->clanButton->getButtonText().lock()->text(), "Join Crew");
    auto list = view->clanView.lock();
    ASSERT_TRUE(list);
    auto onScreen = texts(list->group);
    for (const char* t : {"JOIN A CREW", "Night Owls", "Lucky Sevens", "List", "Create", "Search"})
      EXPECT_TRUE(has(onScreen, t)) << t;
    userId = engine::globalAppUser->getUserId().value_or("");
    listed = true;
  });
  ASSERT_TRUE(listed);
  ASSERT_FALSE(userId.empty());

  // The player joins a crew on the server; the next start brings it with the record.
  server->addCrew("Golden Tickets", "engine-images/engine/crews/icons/crew_icon_9.png", "Cy", userId);
  bool detailed = false;
  run("player", "6", "profile-crew-details.png", {"--touch-script", taps}, [&] {
    auto view = profile();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->clanButton);
    EXPECT_EQ(view->clanButton->getButtonText().lock()->text(), "View Crew");
    auto details = view->clanDetailView.lock();
    ASSERT_TRUE(details);
    auto onScreen = texts(details->group);
    for (const char* t : {"Golden Tickets", "Members", "2/50", "Leave"}) EXPECT_TRUE(has(onScreen, t)) << t;
    EXPECT_FALSE(has(onScreen, "Join"));
    detailed = true;
  });
  ASSERT_TRUE(detailed);
}
