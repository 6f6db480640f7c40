/*
 * Checks the SDL backend from two ends: what is drawn must come back as the expected pixels, and
 * SDL events must come out as the program's own input events. The window and canvas tests draw one
 * known rectangle through a renderer, read the image back and probe pixels at its edges. The
 * translator tests fill SDL events by hand, with no event queue. In the touch test the order of
 * events matters, since the translator remembers a held button or finger between calls.
 */
#include "platform/backend/sdl/video.h"

#include <gtest/gtest.h>

#include "platform/backend/sdl/input.h"

using namespace platform;
using namespace platform::sdl;

namespace {

// Compares red, green and blue with a tolerance of 2 and leaves alpha unchecked.
void expectPixel(const ImageBuffer& img, int x, int y, int r, int g, int b) {
  const std::uint8_t* p = img.at(x, y);
  EXPECT_NEAR(p[0], r, 2) << "at " << x << "," << y;
  EXPECT_NEAR(p[1], g, 2) << "at " << x << "," << y;
  EXPECT_NEAR(p[2], b, 2) << "at " << x << "," << y;
}

// The rectangle covers x 10 to 39 and y 20 to 59, so x = 9 and x = 40 are the first columns
// outside it.
void drawKnownRect(SDL_Renderer* r) {
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_SetRenderDrawColor(r, 250, 20, 30, 255);
  SDL_Rect rect{10, 20, 30, 40};
  SDL_RenderFillRect(r, &rect);
}

}  // namespace

TEST(Window, OpensUnderXvfb) {
  auto w = Window::open({.viewWidth = 480, .viewHeight = 320, .pixelWidth = 960, .pixelHeight = 640, .hidden = true});
  ASSERT_TRUE(w);
  int pw = 0, ph = 0;
  w->pixelSize(pw, ph);
  EXPECT_EQ(pw, 960);
  EXPECT_EQ(ph, 640);
  drawKnownRect(w->renderer());
  ImageBuffer img = readPixels(w->renderer());
  ASSERT_EQ(img.width, 960);
  // The window has two pixels per view unit, yet the edges are found at 10 and 40: the renderer
  // draws and reads in pixels.
  expectPixel(img, 10, 20, 250, 20, 30);
  expectPixel(img, 40, 20, 0, 0, 0);
}

TEST(Canvas, DrawsWithoutAWindow) {
  auto c = Canvas::create(64, 64);
  ASSERT_TRUE(c);
  drawKnownRect(c->renderer());
  ImageBuffer img = c->pixels();
  expectPixel(img, 10, 20, 250, 20, 30);
  expectPixel(img, 9, 20, 0, 0, 0);
  expectPixel(img, 39, 59, 250, 20, 30);
  expectPixel(img, 40, 59, 0, 0, 0);
  EXPECT_EQ(img.at(10, 20)[3], 255);
}

TEST(InputTranslator, MouseAndFingersBecomeTouchesInViewUnits) {
  // A 1920 by 1280 window shows a 960 by 640 view, so mouse positions are halved: 200,100 becomes
  // 100,50.
  InputTranslator in(960, 640, 1920, 1280);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;  // no button held: no touch
  e.motion.x = 5;
  EXPECT_FALSE(in.translate(e));

  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 200;
  e.button.y = 100;
  auto began = in.translate(e);
  ASSERT_TRUE(began);
  EXPECT_EQ(began->kind, InputEvent::Kind::Touch);
  EXPECT_EQ(began->phase, InputEvent::Phase::Began);
  EXPECT_EQ(began->x, 100);  // window pixels to view units
  EXPECT_EQ(began->y, 50);

  // The event's own button mask stays zero, so the move counts as a touch only because of the
  // press before it.
  e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 120;
  e.motion.y = 60;
  auto moved = in.translate(e);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->phase, InputEvent::Phase::Moved);

  e = {};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 130;
  auto ended = in.translate(e);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->phase, InputEvent::Phase::Ended);

  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;  // the mouse twin of a finger
  e.button.button = SDL_BUTTON_LEFT;
  e.button.which = SDL_TOUCH_MOUSEID;
  EXPECT_FALSE(in.translate(e));

  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  e.tfinger.fingerId = 3;
  auto finger = in.translate(e);
  ASSERT_TRUE(finger);
  // SDL gives finger positions as fractions of the window: 0.5 * 960 = 480 and 0.25 * 640 = 160.
  EXPECT_DOUBLE_EQ(finger->x, 480);
  EXPECT_DOUBLE_EQ(finger->y, 160);
  EXPECT_EQ(finger->touchId, 4);
  e.tfinger.fingerId = 5;  // a second finger while the first is down
  EXPECT_FALSE(in.translate(e));
  // The event still carries finger 5, whose press was ignored, so its lift must not end the touch
  // of finger 3.
  e.type = SDL_FINGERUP;
  EXPECT_FALSE(in.translate(e));
  e.tfinger.fingerId = 3;
  auto up = in.translate(e);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->phase, InputEvent::Phase::Ended);
}

TEST(InputTranslator, KeysAndText) {
  InputTranslator in(960, 640, 960, 640);
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, "é", sizeof e.text.text);
  auto text = in.translate(e);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "é");
  struct Case {
    SDL_Keycode key;
    InputEvent::Kind kind;
  };
  for (Case c : {Case{SDLK_BACKSPACE, InputEvent::Kind::Backspace}, Case{SDLK_RETURN, InputEvent::Kind::Return},
                 Case{SDLK_KP_ENTER, InputEvent::Kind::Return}, Case{SDLK_ESCAPE, InputEvent::Kind::Back}}) {
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = c.key;
    auto k = in.translate(e);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->kind, c.kind);
  }
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_a;  // letters come as text
  EXPECT_FALSE(in.translate(e));
}
