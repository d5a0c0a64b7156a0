// Definitions of the entry-point slots and the per-library bind/unbind steps.
#include "media/FFmpegApi.h"

#include "media/FFmpegLoader.h"

namespace lav {
// Every slot starts out null. Before binding, or after an unbind, each lav pointer is null, and
// callers such as TScaleState's destructor test for that.
#define KX_DEFINE_ENTRY(name) decltype(&::name) name = nullptr;
KX_AVUTIL_API(KX_DEFINE_ENTRY)
KX_AVCODEC_API(KX_DEFINE_ENTRY)
KX_AVDEVICE_API(KX_DEFINE_ENTRY)
KX_AVFILTER_API(KX_DEFINE_ENTRY)
KX_AVFORMAT_API(KX_DEFINE_ENTRY)
KX_SWSCALE_API(KX_DEFINE_ENTRY)
KX_SWRESAMPLE_API(KX_DEFINE_ENTRY)
KX_SDL_API(KX_DEFINE_ENTRY)
#undef KX_DEFINE_ENTRY
} // namespace lav

namespace kx::bindings {

// #name makes the symbol that is looked up identical to the C function's name. Names are bound in
// list order, so a failure partway through leaves the earlier ones set until the loader calls
// Unbind.
#define KX_BIND_ENTRY(name) BindFunction(fileName, handle, #name, lav::name);
#define KX_UNBIND_ENTRY(name) lav::name = nullptr;
// Generates one Bind and one Unbind function per library. FFmpegLoader.cpp declares these by hand
// and places them in its library table.
#define KX_BINDER(Suffix, LIST)                                                                    \
    void Bind##Suffix(const std::string& fileName, void* handle) {                                 \
        LIST(KX_BIND_ENTRY)                                                                        \
    }                                                                                              \
    void Unbind##Suffix() {                                                                        \
        LIST(KX_UNBIND_ENTRY)                                                                      \
    }

KX_BINDER(AVUtil, KX_AVUTIL_API)
KX_BINDER(AVCodec, KX_AVCODEC_API)
KX_BINDER(AVDevice, KX_AVDEVICE_API)
KX_BINDER(AVFilter, KX_AVFILTER_API)
KX_BINDER(AVFormat, KX_AVFORMAT_API)
KX_BINDER(SwScale, KX_SWSCALE_API)
KX_BINDER(SwResample, KX_SWRESAMPLE_API)
KX_BINDER(SDL, KX_SDL_API)

} // namespace kx::bindings
