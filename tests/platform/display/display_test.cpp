/*
 * Builds small scenes of objects, groups and layers on a fresh display and reads the result back
 * through hitTest, touch, paintList, screenBounds and the handles themselves. A touch goes first
 * to the handler of the object it hits and, unless swallowed, on to the listeners in the order
 * they were added until one swallows it. Which object is hit follows the tree and its levels,
 * whereas painting goes by layer first. Handles do not keep their objects alive: after a removal
 * or reset they test false but can still be called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display-fixture.h"
#include "platform/core/log.h"
#include "platform/system/files.h"
#include "temp-folder.h"

using namespace platform;
namespace d = platform::display;

class DisplayTest : public DisplayFixture {
 protected:
  // A handler for every phase that records "name:phase" and swallows when asked.
  TouchHandler recorder(const std::string& name, bool swallow = true) {
    // The handler writes into the fixture through this, so it must not be called after the test
    // object is gone; TearDown resets the display before that.
    return [this, name, swallow](const TouchEvent& e) {
      static const char* phases[] = {"began", "moved", "ended", "cancelled"};
      // The cast makes the phase an index, so the table has to follow the order of TouchPhase; a
      // new phase in the enum needs a name here.
      seen.push_back(name + ":" + phases[static_cast<int>(e.phase)]);
      return swallow;
    };
  }
  std::vector<std::string> seen;
};

TEST_F(DisplayTest, CatcherInAHighGroupBlocksAButtonOnAHigherLayer) {
  d::createLayer("card");
  auto hud = d::createLayer("hud");
  auto scene = d::newGroup();
  auto button = d::newRect(100, 100, 50, 50, {.group = scene, .layer = hud});
  button->setTouchHandler(recorder("button"));
  auto popup = d::newGroup(scene);
  // Lifts the popup above its siblings in the scene, however high they already are; the catcher
  // inside it is therefore asked before the button.
  popup->setLevel(scene->highestLevel() + 30000);
  auto catcher = d::newRect(0, 0, 960, 640, {.group = popup});  // main layer: painted below the hud
  catcher->setAlpha(0);
  catcher->setTouchHandler(recorder("catcher"));

  EXPECT_TRUE(disp.hitTest(125, 125) == Handle<DisplayObject>(catcher));
  disp.touch(TouchPhase::Began, 125, 125);
  disp.touch(TouchPhase::Ended, 125, 125);
  EXPECT_EQ(seen, (std::vector<std::string>{"catcher:began", "catcher:ended"}));

  // Painting still follows the layers: the catcher (main) comes before the button (hud).
  auto paint = disp.paintList();
  ASSERT_EQ(paint.size(), 2u);
  EXPECT_EQ(paint[0].object.get(), catcher.lock().get());
  EXPECT_EQ(paint[1].layer->name(), "hud");

  popup->remove();
  seen.clear();
  disp.touch(TouchPhase::Began, 125, 125);
  EXPECT_EQ(seen, (std::vector<std::string>{"button:began"}));
}

TEST_F(DisplayTest, TouchKeepsItsObjectAndUnswallowedPhasesReachListenersInOrder) {
  auto button = d::newRect(0, 0, 100, 100);
  button->setTouchHandler(TouchPhase::Began, recorder("button"));
  // Returns false, so the move travels on to the listeners, while began and ended stop at the
  // button.
  button->setTouchHandler(TouchPhase::Moved, recorder("button", false));
  button->setTouchHandler(TouchPhase::Ended, recorder("button"));
  auto other = d::newRect(500, 500, 100, 100);
  other->setTouchHandler(recorder("other"));
  disp.addTouchListener(recorder("first", false));
  disp.addTouchListener(recorder("second", true));
  // Never reached in this test: second swallows each phase that gets that far.
  disp.addTouchListener(recorder("third", false));

  disp.touch(TouchPhase::Began, 50, 50);
  disp.touch(TouchPhase::Moved, 550, 550);  // over the other object: still the button's
  disp.touch(TouchPhase::Ended, 550, 550);
  EXPECT_EQ(seen, (std::vector<std::string>{"button:began", "button:moved", "first:moved", "second:moved",
                                            "button:ended"}));
  EXPECT_FALSE(disp.focus());

  seen.clear();
  disp.touch(TouchPhase::Began, 800, 50);  // on nothing
  EXPECT_EQ(seen, (std::vector<std::string>{"first:began", "second:began"}));
}

TEST_F(DisplayTest, InvisibleTakesNoTouchButAlphaZeroDoes) {
  auto hidden = d::newGroup();
  auto inHidden = d::newRect(0, 0, 100, 100, {.group = hidden});
  inHidden->setTouchHandler(recorder("inHidden"));
  auto below = d::newRect(0, 0, 100, 100);
  below->setTouchHandler(recorder("below"));
  // Puts this one under the others at level 0, so a touch gets to it only when all above are
  // passed over.
  below->setLevel(-1);
  hidden->setVisible(false);
  auto invisible = d::newRect(0, 0, 100, 100);
  invisible->setTouchHandler(recorder("invisible"));
  invisible->setVisible(false);
  EXPECT_TRUE(disp.hitTest(50, 50) == Handle<DisplayObject>(below));

  auto clear = d::newRect(0, 0, 100, 100);
  clear->setAlpha(0);
  clear->setTouchHandler(recorder("clear"));
  EXPECT_TRUE(disp.hitTest(50, 50) == Handle<DisplayObject>(clear));
  // Objects without a handler do not stop the walk.
  d::newRect(0, 0, 100, 100);
  EXPECT_TRUE(disp.hitTest(50, 50) == Handle<DisplayObject>(clear));
}

TEST_F(DisplayTest, GroupWithAHandlerTakesTouchesOnItsChildren) {
  auto g = d::newGroup();
  g->setPosition(100, 100);
  d::newRect(0, 0, 50, 50, {.group = g});
  auto own = d::newRect(200, 0, 50, 50, {.group = g});
  g->setTouchHandler(recorder("group"));
  own->setTouchHandler(recorder("own"));
  // The group has no size of its own: its bounds span the children, from 100 to 150 and from 300
  // to 350, which makes 250 wide.
  EXPECT_EQ(*disp.screenBounds(*g.lock()), (RectF{100, 100, 250, 50}));
  EXPECT_TRUE(disp.hitTest(125, 125) == Handle<DisplayObject>(g));
  EXPECT_TRUE(disp.hitTest(325, 125) == Handle<DisplayObject>(own));  // the child comes first
  EXPECT_FALSE(disp.hitTest(20, 20));
}

TEST_F(DisplayTest, HandlerThatRemovesItsObjectAndOwnedListeners) {
  auto owner = newOwner();
  auto r = d::newRect(0, 0, 100, 100);
  Handle<Rect> weak = r;
  // Removes its own object while being called, then lets the touch pass, so the listener hears
  // began as well.
  r->setTouchHandler([&](const TouchEvent&) {
    weak->remove();
    return false;
  });
  disp.addTouchListener(recorder("owned"), owner);
  disp.touch(TouchPhase::Began, 10, 10);
  disp.touch(TouchPhase::Ended, 10, 10);  // the object is gone: only the listener hears it
  EXPECT_EQ(seen, (std::vector<std::string>{"owned:began", "owned:ended"}));
  loop.cancelOwner(owner);
  EXPECT_EQ(disp.touchListenerCount(), 0u);
}

TEST_F(DisplayTest, DrawLevelsOrderSiblingsThenInsertion) {
  auto g = d::newGroup();
  auto a = d::newRect(0, 0, 1, 1, {.group = g});
  auto b = d::newRect(0, 0, 1, 1, {.group = g});
  auto c = d::newRect(0, 0, 1, 1, {.group = g});
  auto order = [&] {
    std::string s;
    for (auto& ch : g->children()) s += ch.get() == a.lock().get() ? "a" : ch.get() == b.lock().get() ? "b" : "c";
    return s;
  };
  EXPECT_EQ(order(), "abc");
  // Level 5 puts a last, giving bca. toFront then gives b the group's highest level, also 5, and
  // places it after a, giving cab.
  a->setLevel(5);
  EXPECT_EQ(order(), "bca");
  EXPECT_EQ(g->highestLevel(), 5);
  b->toFront();
  EXPECT_EQ(order(), "cab");
  EXPECT_EQ(b->level(), 5);
  c->setLevel(-3);
  EXPECT_EQ(g->highestLevel(), 5);
  // Moving into another group keeps the level and goes last among it.
  auto h = d::newGroup();
  auto x = d::newRect(0, 0, 1, 1, {.group = h});
  // h holds x at level 0, so a with its level 5 becomes its second child, index 1.
  h->insert(a);
  EXPECT_EQ(order(), "cb");
  EXPECT_TRUE(h->child(1) == Handle<DisplayObject>(a));
  EXPECT_TRUE(a->parent() == Handle<DisplayObject>(h));
  (void)x;
}

TEST_F(DisplayTest, LayersPaintInStackOrderAndMadeOnDemandGoWhereAsked) {
  for (auto name : {"card", "hud", "popup", "loading"}) d::createLayer(name);
  d::createLayer("popupLayer_1", nullptr, LayerPlace::after("popup"));
  d::createLayer("under", nullptr, LayerPlace::before("card"));
  // With no such layer to go after, the new one is placed on top.
  d::createLayer("top", nullptr, LayerPlace::after("missing"));
  std::vector<std::string> names;
  for (auto& l : disp.layers()) names.push_back(l->name());
  EXPECT_EQ(names, (std::vector<std::string>{"main", "under", "card", "hud", "popup", "popupLayer_1", "loading", "top"}));
  EXPECT_EQ(d::layer("nothing"), nullptr);
  EXPECT_EQ(d::createLayer("hud"), d::layer("hud"));  // no second one

  // Objects of a higher layer paint later whatever their place in the tree.
  auto top = d::newRect(0, 0, 1, 1, {.layer = d::layer("loading")});
  auto low = d::newRect(0, 0, 1, 1);
  // For painting, level 100 counts only within its own layer, so low still comes before top.
  low->setLevel(100);
  auto paint = disp.paintList();
  ASSERT_EQ(paint.size(), 2u);
  EXPECT_EQ(paint[0].object.get(), low.lock().get());
  EXPECT_EQ(paint[1].object.get(), top.lock().get());
}

TEST_F(DisplayTest, GeometryThroughGroupsLayerTransformAndViewport) {
  // 960 units across 1920 pixels: one unit is two pixels, which pixelBounds shows and screenBounds
  // does not.
  disp.setScreen(960, 640, 1920, 1280);
  auto popup = d::createLayer("popup");
  // Pivot and location coincide, so the layer shrinks around the middle of the screen. The centre
  // of r at x 580 lies 100 right of 480 and lands 50 right of it, at 530; the size halves to 100 x
  // 50, so its right edge is at 580.
  popup->setPivot(480, 320);
  popup->setLocation(480, 320);
  popup->setScale(0.5, 0.5);
  auto g = d::newGroup();
  g->setPosition(100, 0);
  auto r = d::newRect(380, 270, 200, 100, {.group = g, .layer = popup});  // centre (480+100, 320)
  r->setTouchHandler(recorder("r"));
  EXPECT_EQ(*disp.screenBounds(*r.lock()), (RectF{480 + 50 - 50, 320 - 25, 100, 50}));
  EXPECT_EQ(disp.paintList().at(0).pixelBounds(), (RectF{960, 590, 200, 100}));
  EXPECT_TRUE(disp.hitTest(579, 340));
  EXPECT_FALSE(disp.hitTest(581, 340));

  // Turned about its centre (530, 320) it covers x 505 to 555 and y 270 to 370.
  r->setRotation(90);  // now 50 wide and 100 high on screen
  EXPECT_TRUE(disp.hitTest(530, 365));
  EXPECT_FALSE(disp.hitTest(560, 330));

  r->setAnchor(0, 0);  // x, y is now the top-left corner
  r->setRotation(0);
  r->setPosition(0, 0);
  // The group puts the corner at (100, 0), and the layer halves its distance from the pivot: 480 -
  // 380 / 2 = 290 and 320 - 320 / 2 = 160.
  EXPECT_EQ(*disp.screenBounds(*r.lock()), (RectF{290, 160, 100, 50}));
}

TEST_F(DisplayTest, ClipCutsPaintAndTouch) {
  auto fill = d::newRect(0, 0, 200, 20);
  fill->setTouchHandler(recorder("fill"));
  // Given as edges, left -200 to right 0. Moving it by 100 makes that -100 to 100, a width of 200,
  // and so the part of the bar from 0 to 100 shows.
  auto clip = d::newClipRect(-200, 0, 0, 640);  // just left of the bar: nothing shows
  fill->setClip(clip);
  EXPECT_FALSE(disp.hitTest(50, 10));
  clip->setLocation(100, 0);  // uncovers the left half
  EXPECT_TRUE(disp.hitTest(50, 10));
  EXPECT_FALSE(disp.hitTest(150, 10));
  EXPECT_EQ(*disp.paintList().at(0).clip, (RectF{-100, 0, 200, 640}));
}

TEST_F(DisplayTest, RemoveTakesChildrenAndLeavesHandlesHarmless) {
  auto g = d::newGroup();
  auto inner = d::newGroup(g);
  auto r = d::newRect(0, 0, 10, 10, {.group = inner});
  r->fields()["scratched"] = true;
  EXPECT_TRUE(r->displayed());
  g->remove();
  EXPECT_FALSE(r);
  EXPECT_FALSE(inner);
  EXPECT_TRUE(r->removed());
  // The fields go with the object, yet asking through the dead handle is still allowed.
  EXPECT_FALSE(r->fields().contains("scratched"));
  // Nothing lands in a removed group; the stage itself cannot be removed.
  auto orphan = d::newRect(0, 0, 10, 10, {.group = inner});
  EXPECT_FALSE(orphan);
  d::stage()->remove();
  EXPECT_TRUE(d::stage());
  EXPECT_TRUE(disp.paintList().empty());
}

TEST_F(DisplayTest, PicturesAndTheirFallbacks) {
  struct FakeDecoder : ImageDecoder {
    std::optional<DecodedImage> decodeFile(const std::string& path) override {
      // Goes by the name alone and never opens the file; the 32 bytes are 4 x 2 pixels of 4 bytes.
      if (path.find("ok.png") == std::string::npos) return std::nullopt;
      return DecodedImage{4, 2, std::vector<std::uint8_t>(32, 255)};
    }
    std::optional<DecodedImage> decodeBytes(std::string_view b) override {
      if (b != "png") return std::nullopt;
      return DecodedImage{3, 3, {}};
    }
  };
  LogCapture logs;
  LogCapture::setQuiet(true);
  // No decoder: assets are placeholders at the asked size; files and bytes make nothing.
  auto ph = d::newImageRect("cards/face.png", 120, 80);
  EXPECT_TRUE(ph->placeholder());
  EXPECT_EQ(ph->label(), "cards/face.png");
  EXPECT_DOUBLE_EQ(ph->contentWidth(), 120);
  EXPECT_FALSE(d::newImageFromBytes("png"));
  EXPECT_FALSE(d::newImageFromFile("pictures", "p.png"));

  disp.setImageDecoder(std::make_shared<FakeDecoder>());
  TempFolder assets("display-assets");
  ASSERT_TRUE(files::writeAtomic(assets / "ok.png", "fake"));
  disp.setAssetRoots({assets / "none", assets.path.string()});
  auto ok = d::newImage("ok.png");
  EXPECT_FALSE(ok->placeholder());
  EXPECT_EQ(ok->contentWidth(), 4);
  ASSERT_TRUE(ok->pixels());
  EXPECT_EQ(d::newImageFromBytes("png")->pixelWidth(), 3);
  EXPECT_FALSE(d::newImageFromBytes("html"));
  EXPECT_FALSE(d::newImageFromFile("pictures", "missing.png"));
  // The fake decoder would take any name with ok.png in it, so the empty result comes from the
  // path being refused before decoding.
  EXPECT_FALSE(d::newImageFromFile("pictures", "../ok.png"));

  logs.clear();
  auto missing = d::newImageRect("gone.png", 30, 30);
  d::newImageRect("gone.png", 30, 30);
  auto outside = d::newImage("../ok.png");  // stays inside the asset root
  LogCapture::setQuiet(false);
  EXPECT_TRUE(missing->placeholder());
  EXPECT_DOUBLE_EQ(missing->contentHeight(), 30);
  EXPECT_TRUE(outside->placeholder());
  int gone = 0;
  for (auto& l : logs.lines()) gone += l.find("gone.png") != std::string::npos;
  // Asked for twice, reported once: a missing asset is logged the first time only.
  EXPECT_EQ(gone, 1);
  disp.setAssetRoot(".");
}

TEST_F(DisplayTest, ObjectsShowingOneAssetShareOneDecode) {
  struct CountingDecoder : ImageDecoder {
    std::optional<DecodedImage> decodeFile(const std::string& path) override {
      ++decoded;
      if (path.find("big") != std::string::npos)  // 1.6 MB each
        return DecodedImage{640, 640, std::vector<std::uint8_t>(640 * 640 * 4, 255)};
      return DecodedImage{4, 2, std::vector<std::uint8_t>(32, 255)};
    }
    std::optional<DecodedImage> decodeBytes(std::string_view) override { return std::nullopt; }
    int decoded = 0;
  };
  auto decoder = std::make_shared<CountingDecoder>();
  disp.setImageDecoder(decoder);
  TempFolder assets("display-shared");
  ASSERT_TRUE(files::writeAtomic(assets / "bg.png", "fake"));
  disp.setAssetRoot(assets.path.string());
  auto lobby = d::newImage("bg.png");
  auto store = d::newImageRect("bg.png", 100, 50);
  // Two objects, one read: the second takes the pixels decoded for the first, whatever size it is
  // shown at.
  EXPECT_EQ(decoder->decoded, 1);
  EXPECT_EQ(lobby->pixels(), store->pixels());
  EXPECT_DOUBLE_EQ(store->contentWidth(), 100);  // each keeps its own size
  EXPECT_EQ(store->pixelWidth(), 4);
  lobby->remove();
  store->remove();
  lobby = {};
  store = {};
  d::newImage("bg.png")->remove();  // shown lately: kept a while, not read again
  EXPECT_EQ(decoder->decoded, 1);
  // Kept within a few megabytes: the pictures shown since push it out.
  for (const char* big : {"big1.png", "big2.png", "big3.png"}) {
    ASSERT_TRUE(files::writeAtomic(assets / big, "fake"));
    d::newImage(big)->remove();
  }
  // One decode for bg.png and one for each big picture. After that big3, the latest shown, is
  // still kept, but bg.png had to make room and is read again, the fifth decode.
  EXPECT_EQ(decoder->decoded, 4);
  d::newImage("big3.png");
  EXPECT_EQ(decoder->decoded, 4);
  d::newImage("bg.png");
  EXPECT_EQ(decoder->decoded, 5);
  disp.reset();  // and a reset lets them all go
  d::newImage("big3.png");
  // The sixth decode also shows that the decoder stays set through disp.reset().
  EXPECT_EQ(decoder->decoded, 6);
  disp.setAssetRoot(".");
}

TEST_F(DisplayTest, TextBoxesFromTheirCornerWithStyledSpans) {
  auto t = d::newText({.text = "Tap<foo>|</> <bar>x</>", .font = "ComicSerif", .size = 20, .left = 10, .top = 20,
                       .width = 200, .height = 50, .align = TextAlign::Center,
                       .styles = {{"foo", TextStyle{"ComicSerif", 40, 0, 0, 1, 1}}}});
  // x and y are the middle of the box: 10 + 200 / 2 = 110 and 20 + 50 / 2 = 45.
  EXPECT_DOUBLE_EQ(t->x(), 110);
  EXPECT_DOUBLE_EQ(t->y(), 45);
  // foo has a style, so its tags are taken out and mark the span. bar has none, so its tags stay
  // as plain text, the closing one included.
  EXPECT_EQ(t->spans(), (std::vector<TextSpan>{{"Tap", ""}, {"|", "foo"}, {" <bar>x</>", ""}}));
  EXPECT_EQ(t->plainText(), "Tap| <bar>x</>");
  // No width is given, so the box takes the measured width of the text.
  auto autoSized = d::newText({.text = "Hello", .size = 10});
  EXPECT_GT(autoSized->contentWidth(), 0);
  EXPECT_DOUBLE_EQ(autoSized->contentWidth(), autoSized->measured().width);
}

TEST_F(DisplayTest, ALayerHeldPastAResetGoesWithIt) {
  auto card = d::createLayer("card");
  // Watches the layer itself, to show that holding the card handle does not keep it alive.
  std::weak_ptr<Layer> owned = card.lock();
  auto mainLayer = d::mainLayer();
  disp.reset();
  EXPECT_FALSE(card);
  EXPECT_TRUE(owned.expired());
  card->setLocation(50, 50);  // lands nowhere
  EXPECT_EQ(card->location().x, 0);
  auto again = d::createLayer("card");
  EXPECT_TRUE(again);
  EXPECT_FALSE(again == card);
  // The main layer is the display's through a reset.
  EXPECT_TRUE(mainLayer);
  EXPECT_EQ(mainLayer.get(), disp.mainLayer().get());
}

TEST_F(DisplayTest, AWriteThroughADeadHandleChangesNothingAndDebugBuildsLogIt) {
  auto r = d::newRect(0, 0, 10, 10);
  auto g = d::newGroup();
  r->remove();
  g->remove();
  LogCapture log;
  EXPECT_EQ(r->x(), 0);
  EXPECT_TRUE(log.lines().empty());  // reading is what dead handles are for
  r->setX(5);
  // The new rect is alive; it is the group that is dead, so this insert counts as the dead write.
  g->insert(d::newRect(0, 0, 1, 1));
  EXPECT_EQ(r->x(), 0);
#ifdef NDEBUG
  EXPECT_TRUE(log.lines().empty());
#else
  // One line per write, in call order, with the name of the call after the tab. Builds with NDEBUG
  // log nothing but ignore the write just the same.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"display: a write through a dead handle changes nothing\tsetX",
                                                   "display: a write through a dead handle changes nothing\tinsert"}));
#endif
}

TEST_F(DisplayTest, AFreshDisplayIsTheStartUpOneInTheSamePlace) {
  Display* current = &Display::instance();
  disp.setScreen(320, 480, 640, 960);
  disp.setAssetRoot("/tmp/elsewhere");
  disp.setOutlineTextBoxes(true);
  auto hud = d::createLayer("hud");
  auto oldMain = d::mainLayer();
  auto r = d::newRect(0, 0, 10, 10);
  loop.setFrameMs(100);
  resetAll();
  // The display is renewed at the same address, which is what keeps references such as disp in the
  // fixture usable after resetAll.
  EXPECT_EQ(&Display::instance(), current);
  EXPECT_EQ(disp.viewWidth(), 960);
  EXPECT_EQ(disp.assetRoot(), ".");
  EXPECT_FALSE(disp.outlineTextBoxes());
  EXPECT_EQ(disp.layers().size(), 1u);
  EXPECT_FALSE(hud);
  // resetAll goes further than disp.reset(), which keeps the main layer: here even that handle
  // dies.
  EXPECT_FALSE(oldMain);
  EXPECT_FALSE(r);
  EXPECT_DOUBLE_EQ(loop.frameMs(), 1000.0 / 60.0);
  // Cancelling an owner still reaches the fresh display's listeners.
  OwnerId owner = newOwner();
  disp.addTouchListener([](const TouchEvent&) { return true; }, owner);
  loop.cancelOwner(owner);
  EXPECT_EQ(disp.touchListenerCount(), 0u);
}
