/*
 * Loads the FFmpeg libraries with dlopen and fills one table of function pointers that the whole
 * program shares. The list macro in the header makes both the table's fields and the lookups here,
 * so a function added there is bound too. The pointers may be used only when loaded is true.
 */
#include "engine/media/video/ffmpeg/Libraries.h"

#include <dlfcn.h>

namespace engine::media::ffmpeg {

namespace {

// The file name carries the major version of the headers compiled against, since struct layouts
// differ between majors: 60 gives libavcodec.so.60.
#define QUORVEL_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

Libraries open() {
    Libraries l;
    // In dependency order, each visible to the next.
    void* util = dlopen(QUORVEL_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_GLOBAL);
    void* codec = util ? dlopen(QUORVEL_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_GLOBAL) : nullptr;
    void* format =
        codec ? dlopen(QUORVEL_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_GLOBAL) : nullptr;
    void* scale =
        format ? dlopen(QUORVEL_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_GLOBAL) : nullptr;
    // Each step needs the one before, so this catches a failure of any.
    if (!scale) {
        const char* why = dlerror();
        l.error = std::string("cannot load the video libraries: ") + (why ? why : "unknown");
        return l;
    }
    bool all = true;
#define QUORVEL_FFMPEG_BIND(library, name)                              \
    l.name = reinterpret_cast<decltype(l.name)>(dlsym(library, #name)); \
    if (!l.name && all) {                                               \
        all = false;                                                    \
        l.error = "the video libraries lack " #name;                    \
    }
    QUORVEL_FFMPEG_FUNCTIONS(QUORVEL_FFMPEG_BIND)
#undef QUORVEL_FFMPEG_BIND
    l.loaded = all;
    return l;
}

} // namespace

const Libraries& libraries() {
    static const Libraries libs = open();
    return libs;
}

} // namespace engine::media::ffmpeg
