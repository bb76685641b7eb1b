// The picture backend: decoding through SDL2_image (from memory, no SDL_Init needed) and PNG
// encoding.
#include "engine/media/image/PictureCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <mutex>

namespace engine::media {

namespace {

// A write-only SDL_RWops that appends to a string.
SDL_RWops* stringWriter(std::string* out) {
    // The writer borrows the string, which must outlive it; closing frees the writer alone.
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = out;
    rw->size = [](SDL_RWops* ctx) -> Sint64 {
        return Sint64(static_cast<std::string*>(ctx->hidden.unknown.data1)->size());
    };
    rw->seek = [](SDL_RWops* ctx, Sint64 offset, int whence) -> Sint64 {
        // Writers only ask where they are; appending is all this supports.
        auto* s = static_cast<std::string*>(ctx->hidden.unknown.data1);
        // Every write appends, so the current position and the end are both the string's size.
        if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) return Sint64(s->size());
        return SDL_SetError("seek not supported");
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* ctx, const void* p, size_t size, size_t num) -> size_t {
        static_cast<std::string*>(ctx->hidden.unknown.data1)->append(static_cast<const char*>(p), size * num);
        // SDL counts objects here, not bytes: size 4 and num 10 append 40 bytes and return 10.
        return num;
    };
    rw->close = [](SDL_RWops* ctx) -> int {
        SDL_FreeRW(ctx);
        return 0;
    };
    return rw;
}

} // namespace

std::shared_ptr<Texture> decodePicture(std::string_view bytes, PictureType type, std::string name, std::string* error) {
    auto setError = [&](std::string text) {
        if (error) *error = std::move(text);
    };
    // SDL_RWFromConstMem takes the length as an int, so a larger size must be refused before the
    // cast.
    if (bytes.size() > std::size_t(SDL_MAX_SINT32)) {
        setError("picture too large");
        return nullptr;
    }
    // Reads the caller's bytes in place, without a copy. Empty input gives null here and ends as
    // an error.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) {
        setError(SDL_GetError());
        return nullptr;
    }
    // Decoders start once, before threads decode side by side (a decode would start them
    // without a lock otherwise).
    static std::once_flag started;
    std::call_once(started, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
    // The 1 hands rw over: it is closed whether or not the picture decodes, so no path below frees
    // it.
    SDL_Surface* loaded = IMG_LoadTyped_RW(rw, 1, type == PictureType::Png ? "PNG" : "JPG");
    if (!loaded) {
        setError(std::string("picture decoding failed: ") + IMG_GetError());
        return nullptr;
    }
    // The decoder may return a palette or RGB surface; RGBA32 means the bytes R, G, B, A in that
    // order on any CPU.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        setError(std::string("picture conversion failed: ") + SDL_GetError());
        return nullptr;
    }
    auto texture = std::make_shared<Texture>();
    texture->name = std::move(name);
    texture->width = rgba->w;
    texture->height = rgba->h;
    // The texture's rows are packed, while SDL may pad its own, so they are copied one at a time.
    // A picture 3 wide has 12 bytes per row here, and row 2 starts at byte 24, whatever the
    // surface's pitch.
    const std::size_t row = std::size_t(rgba->w) * 4;
    texture->rgba.resize(row * std::size_t(rgba->h));
    if (SDL_MUSTLOCK(rgba)) SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(texture->rgba.data() + row * std::size_t(y),
                    static_cast<const std::uint8_t*>(rgba->pixels) + std::size_t(rgba->pitch) * std::size_t(y), row);
    if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return texture;
}

// Wraps the caller's pixels in a surface without copying and lets SDL2_image write the PNG into a
// string. Rows must be packed, width * channels bytes each, as RGB or RGBA. Bad arguments and
// failures both give an empty string.
std::string encodePng(const std::uint8_t* pixels, int width, int height, int channels) {
    if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return {};
    // SDL only reads through the pointer here.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(pixels), width, height, channels * 8, width * channels,
        channels == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!surface) return {};
    std::string out;
    SDL_RWops* rw = stringWriter(&out);
    // The 1 makes the save close rw, which runs the writer's close callback and frees it.
    int rc = rw ? IMG_SavePNG_RW(surface, rw, 1) : -1;
    // Frees only the surface; the pixels it was made from stay the caller's.
    SDL_FreeSurface(surface);
    // A failed save may already have appended part of a PNG, so the string is dropped.
    if (rc != 0) return {};
    return out;
}

} // namespace engine::media
