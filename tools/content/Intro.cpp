// The intro movie and the title picture.
#include "tools/content/Intro.h"

#include "tools/content/Synth.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace content {

namespace {

constexpr int kWidth = 720, kHeight = 1280, kFps = 24;

Image paintedBackground() {
    Image im(kWidth, kHeight);
    im.fillAll(linear({0, 0}, {0, float(kHeight)},
                      {{0, hex("#2b1d3a")}, {0.45f, hex("#7a3f6e")}, {0.8f, hex("#e58fb0")}, {1, hex("#ffd3c2")}}));
    // A low sun and soft lights, as a stage seen from the seats.
    im.fill(circle({360, 1010}, 260), radial({360, 1010}, 260, {{0, hex("#fff1d6", 0.9f)}, {1, hex("#ffb3a8", 0)}}));
    Rng rng(20261224);
    for (int i = 0; i < 26; ++i) {
        V2 c{rng.uniform(0, kWidth), rng.uniform(80, 900)};
        float r = rng.uniform(18, 70);
        im.fill(circle(c, r), radial(c, r, {{0, hex("#ffe6f2", rng.uniform(0.15f, 0.4f))}, {1, hex("#ffe6f2", 0)}}));
    }
    // Rooftops against the sky.
    im.fill(polygon({{0, 1280}, {0, 1090}, {90, 1060}, {150, 1100}, {240, 1040}, {330, 1085}, {420, 1030},
                     {520, 1080}, {600, 1050}, {720, 1095}, {720, 1280}}),
            hex("#3b2340"));
    im.grain(0.01f, 7);
    return im;
}

// One sparkle, its size breathing with the phase.
void sparkle(Image& im, V2 c, float size, float opacity) {
    if (size <= 0.5f || opacity <= 0) return;
    im.fill(star(c, size, 0.3f), hex("#fffbe8"), soft(1.5f, opacity, Blend::Screen));
    im.fill(circle(c, size * 1.6f), radial(c, size * 1.6f, {{0, hex("#fff3c8", 0.5f)}, {1, hex("#fff3c8", 0)}}),
            soft(0, opacity, Blend::Screen));
}

Samples sting() {
    nlohmann::json track = {
        {"tempo", 120},
        {"reverb", 0.35},
        {"chords", {"Fmaj7", "Cmaj7"}},
        {"layers",
         {{{"instrument", "pad"}, {"part", "chords"}, {"gain", 0.18}},
          {{"instrument", "epiano"}, {"part", "arp"}, {"pattern", "0 1 2 3 2 3 4 3"}, {"step", 0.5}, {"gain", 0.22}},
          {{"instrument", "piano"}, {"part", "melody"}, {"gain", 0.45}, {"notes", "C5:1 E5:1 G5:2 | E5:1 G5:1 C6:2"}}}}};
    Samples s = renderMusic(track, 11);
    Samples shine = renderEffect("sparkle", 3);
    for (std::size_t i = 0; i < shine.size() && i < s.size(); ++i) s[i] += 0.6f * shine[i];
    // The loop's reverb tail is not wanted at the end of a single play: fade out.
    const std::size_t fade = std::size_t(kSampleRate * 0.6);
    for (std::size_t i = 0; i < fade && i < s.size(); ++i) s[s.size() - 1 - i] *= float(i) / float(fade);
    normalise(s, 0.8f);
    return s;
}

// Straight RGBA8 to the encoder's YUV 4:2:0 (BT.601, limited range).
void toYuv(const std::vector<std::uint8_t>& rgba, AVFrame* f) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = &rgba[(std::size_t(y) * kWidth + x) * 4];
            float r = p[0], g = p[1], b = p[2];
            f->data[0][y * f->linesize[0] + x] = std::uint8_t(std::clamp(16 + 0.257f * r + 0.504f * g + 0.098f * b, 0.f, 255.f));
            if ((x & 1) == 0 && (y & 1) == 0) {
                f->data[1][(y / 2) * f->linesize[1] + x / 2] =
                    std::uint8_t(std::clamp(128 - 0.148f * r - 0.291f * g + 0.439f * b, 0.f, 255.f));
                f->data[2][(y / 2) * f->linesize[2] + x / 2] =
                    std::uint8_t(std::clamp(128 + 0.439f * r - 0.368f * g - 0.071f * b, 0.f, 255.f));
            }
        }
}

} // namespace

Image titlePicture() {
    Image im(640, 300);
    drawText(im, "QUORVEL", {320, 150}, {Font::Myeongjo, 118, hex("#fff4f8"), 5, hex("#7a2f5e")});
    drawText(im, "너와 함께하는 연습실", {320, 250}, {Font::SquareRoundBold, 40, hex("#ffe0ec"), 3, hex("#5a2448")});
    return im;
}

bool writeIntroMovie(const std::string& path, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = std::string("intro movie: ") + why;
        return false;
    };
    const AVCodec* vcodec = avcodec_find_encoder_by_name("libtheora");
    const AVCodec* acodec = avcodec_find_encoder_by_name("libvorbis");
    if (!vcodec || !acodec) return fail("no Theora or Vorbis encoder in this system's codec library");

    const Samples sound = sting();
    const int frames = int(std::ceil(double(sound.size()) / kSampleRate * kFps));
    const Image background = paintedBackground();
    const Image title = titlePicture();

    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "ogg", path.c_str()) < 0 || !oc) return fail("no Ogg muxer");
    oc->flags |= AVFMT_FLAG_BITEXACT;
    bool ok = true;
    const char* why = "";
    auto check = [&](bool good, const char* text) {
        if (ok && !good) {
            ok = false;
            why = text;
        }
    };
    AVStream* vs = avformat_new_stream(oc, nullptr);
    AVStream* as = avformat_new_stream(oc, nullptr);
    AVCodecContext* ve = avcodec_alloc_context3(vcodec);
    AVCodecContext* ae = avcodec_alloc_context3(acodec);
    check(vs && as && ve && ae, "out of memory");
    if (ok) {
        ve->width = kWidth;
        ve->height = kHeight;
        ve->time_base = AVRational{1, kFps};
        ve->framerate = AVRational{kFps, 1};
        ve->pix_fmt = AV_PIX_FMT_YUV420P;
        ve->gop_size = kFps;
        ve->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
        ve->global_quality = FF_QP2LAMBDA * 7;
        ae->sample_rate = kSampleRate;
        av_channel_layout_default(&ae->ch_layout, 1);
        ae->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ae->time_base = AVRational{1, kSampleRate};
        ae->bit_rate = 64000;
        ae->flags |= AV_CODEC_FLAG_BITEXACT;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) {
            ve->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            ae->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(ve, vcodec, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, ve) >= 0,
              "the Theora encoder did not open");
        check(ok && avcodec_open2(ae, acodec, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, ae) >= 0,
              "the Vorbis encoder did not open");
        if (ok) {
            vs->time_base = ve->time_base;
            as->time_base = ae->time_base;
        }
    }
    check(!ok || avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "cannot write the file");
    check(!ok || avformat_write_header(oc, nullptr) >= 0, "cannot write the Ogg header");

    AVPacket* pkt = av_packet_alloc();
    AVFrame* vf = av_frame_alloc();
    AVFrame* af = av_frame_alloc();
    check(pkt && vf && af, "out of memory");
    auto drain = [&](AVCodecContext* enc, AVStream* st) {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            check(av_interleaved_write_frame(oc, pkt) >= 0, "cannot write a packet");
        }
    };
    if (ok) {
        vf->format = ve->pix_fmt;
        vf->width = kWidth;
        vf->height = kHeight;
        check(av_frame_get_buffer(vf, 0) >= 0, "out of memory");
    }
    // Picture and sound in step, a second of each at a time, so the muxer interleaves them.
    const int frameSize = ae && ae->frame_size > 0 ? ae->frame_size : 1024;
    const int totalSamples = int(sound.size());
    int sent = 0;
    for (int i = 0; i < frames && ok; ++i) {
        const float t = float(i) / kFps;
        Image frame = background;
        // The title rises and fades in over the first second and a half.
        const float in = std::clamp((t - 0.3f) / 1.2f, 0.f, 1.f);
        const float ease = in * in * (3 - 2 * in);
        frame.draw(title, (kWidth - title.width()) / 2.0f, 420 + 40 * (1 - ease), 1, ease);
        for (int k = 0; k < 5; ++k) {
            float phase = t * 2.2f + float(k) * 1.3f;
            V2 at{120.f + 120.f * float(k), 400.f + 60.f * std::sin(float(k) * 2.1f)};
            sparkle(frame, at, 14 * std::max(0.f, std::sin(phase)), ease);
        }
        check(av_frame_make_writable(vf) >= 0, "out of memory");
        toYuv(frame.rgba8(), vf);
        vf->pts = i;
        check(avcodec_send_frame(ve, vf) >= 0, "the picture encoder refused a frame");
        drain(ve, vs);
        const int upTo = std::min(totalSamples, int(double(i + 1) / kFps * kSampleRate));
        while (ok && sent < upTo) {
            int n = std::min(frameSize, totalSamples - sent);
            af->nb_samples = n;
            af->format = ae->sample_fmt;
            af->sample_rate = kSampleRate;
            av_channel_layout_copy(&af->ch_layout, &ae->ch_layout);
            check(av_frame_get_buffer(af, 0) >= 0, "out of memory");
            if (!ok) break;
            auto* d = reinterpret_cast<float*>(af->data[0]);
            for (int s = 0; s < n; ++s) d[s] = sound[std::size_t(sent + s)];
            af->pts = sent;
            check(avcodec_send_frame(ae, af) >= 0, "the sound encoder refused samples");
            av_frame_unref(af);
            drain(ae, as);
            sent += n;
        }
    }
    if (ok) {
        avcodec_send_frame(ve, nullptr);
        drain(ve, vs);
        avcodec_send_frame(ae, nullptr);
        drain(ae, as);
        check(av_write_trailer(oc) >= 0, "cannot finish the file");
    }
    av_frame_free(&vf);
    av_frame_free(&af);
    av_packet_free(&pkt);
    avcodec_free_context(&ve);
    avcodec_free_context(&ae);
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
    if (!ok) return fail(why);
    return true;
}

} // namespace content
