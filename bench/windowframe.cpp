// The window's frame on each of SDL's renderers, as the window device
// draws it: a streaming ARGB texture of the picture, every row of it
// changed, scaled by a whole factor into the window and presented.
// Prints the median and the slowest of the frames' times and the peak
// resident memory of the process (SDL, the renderer and its driver
// included). Needs a display.
// Usage: windowframe software|opengl WIDTH HEIGHT SCALE [FRAMES]

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The process's peak resident memory, in kilobytes.
long peakkb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: windowframe software|opengl WIDTH HEIGHT SCALE [FRAMES]\n");
    return 2;
  }
  bool software = std::strcmp(argv[1], "software") == 0;
  int width = std::atoi(argv[2]), height = std::atoi(argv[3]), scale = std::atoi(argv[4]);
  int frames = argc > 5 ? std::atoi(argv[5]) : 300;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (software) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "windowframe: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* win = SDL_CreateWindow("windowframe", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width * scale, height * scale, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* ren =
      win ? SDL_CreateRenderer(win, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED)
          : nullptr;
  SDL_Texture* tex = nullptr;
  if (ren) {
    SDL_RenderSetLogicalSize(ren, width, height);
    SDL_RenderSetIntegerScale(ren, SDL_TRUE);
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                            height);
  }
  if (!tex) {
    std::fprintf(stderr, "windowframe: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(ren, &info);
  // the picture: a few lit pixels a row in the palette's blue on black
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF000000u);
  for (size_t i = 0; i < pixels.size(); i += 7) pixels[i] = 0xFF0000AAu;
  std::vector<double> took;
  for (int f = 0; f < frames; ++f) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    auto start = std::chrono::steady_clock::now();
    SDL_UpdateTexture(tex, nullptr, pixels.data(), width * 4);
    SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
    took.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(took.begin(), took.end());
  std::printf("%s (%s) %dx%d at scale %d: median %.2f ms, slowest %.2f ms a frame; peak %.1f MB\n",
              argv[1], info.name, width, height, scale, took[took.size() / 2], took.back(),
              static_cast<double>(peakkb()) / 1024);
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}
