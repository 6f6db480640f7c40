/*
 * Covers the device facts, the on-screen keyboard and the connection notices, all of which are
 * module-wide state rather than objects. The tests therefore reset that state around themselves
 * and steer it through settings, overrides and a temporary documents folder. Notices for low
 * memory and connection changes arrive through the loop, so frames must run before a listener
 * hears them; keyboard listeners are called directly.
 */
#include <gtest/gtest.h>

#include "platform/core/loop.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/system/keyboard.h"
#include "platform/system/reachability.h"
#include "platform/system/settings.h"
#include "temp-folder.h"

using namespace platform;

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    files::setDocumentsFolder(dir / "a");
    // Settings go first, because the device facts are derived from them.
    settings::reset();
    device::reset();
    loop().reset();
  }
  void TearDown() override {
    settings::reset();
    device::reset();
  }
  TempFolder dir{"device"};
};

TEST_F(Device, IdentityComesFromSettings) {
  EXPECT_EQ(device::systemName(), "Android");
  EXPECT_FALSE(device::isKindle());
  settings::set("system", "iOS");
  settings::set("kindle", true);  // a Kindle build is an Android one
  device::reload();
  EXPECT_TRUE(device::isIOS());
  EXPECT_FALSE(device::isKindle());
  EXPECT_EQ(device::facts().model, "iPhone");
}

TEST_F(Device, InstallIdIsKeptPerDocumentsFolder) {
  std::string a = device::installId();
  EXPECT_EQ(a.size(), 32u);
  // Drops the id held in memory, so an equal id afterwards must have come from the documents
  // folder.
  device::reset();
  EXPECT_EQ(device::installId(), a);
  // No reset here: the id has to follow the folder by itself.
  files::setDocumentsFolder(dir / "b");
  EXPECT_NE(device::installId(), a);
  EXPECT_EQ(device::networkAddress().size(), 17u);
}

TEST_F(Device, LowMemoryNoticeAndMemoryFigures) {
  int heard = 0;
  device::onLowMemory([&] { heard++; });
  device::triggerLowMemory();
  // The trigger just posts the notice; the listener runs in the next frame.
  EXPECT_EQ(heard, 0);
  loop().runFrame(0);
  EXPECT_EQ(heard, 1);
  EXPECT_GT(getInt(device::memoryUse(), "resident_kb"), 0);
}

TEST(Keyboard, TypedTextReachesTheListeners) {
  keyboard::reset();
  std::vector<keyboard::InputEvent> events;
  int returns = 0;
  keyboard::setInputListener([&](const keyboard::InputEvent& e) { events.push_back(e); });
  keyboard::setReturnListener([&] { returns++; });
  keyboard::type("ignored while hidden");
  // Opens with "Jo" already entered, which sends no input event.
  keyboard::show("Jo");
  keyboard::type("s\xc3\xa9");  // "sé"
  keyboard::backspace();
  keyboard::pressReturn();
  EXPECT_EQ(keyboard::text(), "Jos");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].text, "Jos\xc3\xa9");
  // Positions count bytes: the é starts after the three bytes of "Jos" and is two bytes long, and
  // backspace removes it whole.
  EXPECT_EQ(events[1].start, 3);
  EXPECT_EQ(events[1].length, 2);
  EXPECT_EQ(returns, 1);
  keyboard::reset();
}

TEST(Reachability, ChangeNoticeFromTheOverride) {
  loop().reset();
  using reachability::ConnectionType;
  // Set before the listener is added, so Wifi is the state that later changes are compared with.
  reachability::setOverride(ConnectionType::Wifi);
  std::vector<ConnectionType> heard;
  auto id = reachability::addChangeListener([&](ConnectionType t) { heard.push_back(t); });
  reachability::setPollSeconds(2);
  reachability::setOverride(ConnectionType::None);
  // Half of the two-second poll interval, so the change has not been noticed yet; the next advance
  // passes the poll.
  loop().advance(1000);
  EXPECT_TRUE(heard.empty());
  loop().advance(1500);
  EXPECT_EQ(heard, std::vector<ConnectionType>{ConnectionType::None});
  reachability::removeChangeListener(id);
  reachability::setOverride(std::nullopt);
  // Without the override the answer depends on the machine running the test, so just Mobile is
  // ruled out.
  EXPECT_NE(reachability::current(), ConnectionType::Mobile);
}
