// The start-up benchmark's baseline: the least an SDL program does to show a first frame
// as the game does: a window of the game's size, one text drawn, the frame saved as PNG
// the way the game saves one (temp file, fsync, rename).
//   first_frame_baseline OUT.png
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: first_frame_baseline OUT.png\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 640, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE)
                                  : nullptr;
  if (!renderer && window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 32);
  if (!renderer || !font) return 1;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Loading", SDL_Color{255, 255, 255, 255});
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, text);
  SDL_Rect where{480 - text->w / 2, 320 - text->h / 2, text->w, text->h};
  SDL_RenderCopy(renderer, texture, nullptr, &where);
  SDL_RenderPresent(renderer);
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, frame->pixels, frame->pitch);
  std::string temp = std::string(argv[1]) + ".tmp";
  int rc = IMG_SavePNG(frame, temp.c_str()) == 0 ? 0 : 1;
  int fd = ::open(temp.c_str(), O_RDONLY);
  if (rc != 0 || fd < 0 || ::fsync(fd) != 0 || std::rename(temp.c_str(), argv[1]) != 0) rc = 1;
  if (fd >= 0) ::close(fd);
  SDL_FreeSurface(frame);
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(text);
  TTF_CloseFont(font);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
  return rc;
}
