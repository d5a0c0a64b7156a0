// Drawing for the host: the software renderer draws into a surface in
// memory, and each drawn picture is handed to the host, which paints it with
// its own toolkit. No SDL window is involved, so the picture shows on any
// desktop the host runs on.
#include <algorithm>

#include "player/detail/Playback.h"

namespace kx::player {
namespace {

// The size asked for by the host; before it says, the picture's own size.
void CanvasSize(TPlaybackState* pb, int& width, int& height) {
    width = pb->Player->ScreenWidth();
    height = pb->Player->ScreenHeight();
    if (width > 0 && height > 0)
        return;
    if (pb->VideoCodec != nullptr && pb->VideoCodec->width > 0) {
        width = std::max(2, pb->VideoCodec->width & ~1);
        height = std::max(2, pb->VideoCodec->height & ~1);
    } else {
        width = 640;
        height = 480;
    }
}

} // namespace

void OpenCanvas(TPlaybackState* pb) {
    int width = 0;
    int height = 0;
    CanvasSize(pb, width, height);
    if (pb->Canvas != nullptr && pb->Canvas->w == width && pb->Canvas->h == height)
        return;
    DestroyVideoSurface(pb);
    pb->Canvas =
        lav::SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (pb->Canvas != nullptr)
        pb->Renderer = lav::SDL_CreateSoftwareRenderer(pb->Canvas);
    if (pb->Renderer == nullptr) {
        pb->Player->LogError(std::string("SDL: could not set video mode: ") + lav::SDL_GetError(),
                             false);
        DestroyVideoSurface(pb);
        return;
    }
    pb->SurfaceWidth = width;
    pb->SurfaceHeight = height;
}

void DeliverCanvas(TPlaybackState* pb) {
    const SDL_Surface* canvas = pb->Canvas;
    if (canvas != nullptr)
        pb->Player->DeliverPicture(canvas->pixels, canvas->w, canvas->h, canvas->pitch);
}

} // namespace kx::player
