// Tiny movies made at test time with libavcodec's encoders: frames of solid colours and,
// when asked, a PCM tone as the sound track.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace movie_fixture {

struct Rgb {
    std::uint8_t r, g, b;
};

struct MovieSpec {
    const char* container = "avi";  // a libavformat muxer name
    const char* codec = "mpeg4";    // a libavcodec encoder name
    int width = 64, height = 48;
    int fps = 10;
    std::vector<Rgb> frames;        // one solid colour per frame
    bool sound = false;             // a 440 Hz tone as long as the picture, 8 kHz mono PCM
};

// The usual clip: 12 frames at 10 fps (1.2 s), red for 0.4 s, then green, then blue.
inline MovieSpec threeColours() {
    MovieSpec s;
    for (Rgb c : {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}})
        for (int i = 0; i < 4; ++i) s.frames.push_back(c);
    return s;
}

// Writes the movie to `path`; false with a reason.
inline bool writeMovie(const std::string& path, const MovieSpec& spec, std::string& why) {
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, spec.container, path.c_str()) < 0 || !oc) {
        why = "no muxer";
        return false;
    }
    bool ok = true;
    auto fail = [&](const char* text) {
        why = text;
        ok = false;
    };
    const AVCodec* vcodec = avcodec_find_encoder_by_name(spec.codec);
    AVStream* vs = avformat_new_stream(oc, nullptr);
    AVCodecContext* ve = vcodec ? avcodec_alloc_context3(vcodec) : nullptr;
    const bool jpeg = std::string(spec.codec) == "mjpeg";
    if (!ve || !vs) fail("no picture encoder");
    if (ok) {
        ve->width = spec.width;
        ve->height = spec.height;
        ve->time_base = AVRational{1, spec.fps};
        ve->framerate = AVRational{spec.fps, 1};
        ve->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        ve->color_range = jpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        ve->gop_size = 4;
        ve->max_b_frames = 0;
        ve->flags |= AV_CODEC_FLAG_QSCALE;
        ve->global_quality = FF_QP2LAMBDA * 2;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) ve->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(ve, vcodec, nullptr) < 0 || avcodec_parameters_from_context(vs->codecpar, ve) < 0) fail("picture encoder refused");
        vs->time_base = ve->time_base;
    }
    AVStream* as = nullptr;
    AVCodecContext* ae = nullptr;
    if (ok && spec.sound) {
        const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        as = avformat_new_stream(oc, nullptr);
        ae = acodec ? avcodec_alloc_context3(acodec) : nullptr;
        if (!ae || !as) {
            fail("no sound encoder");
        } else {
            ae->sample_rate = 8000;
            ae->sample_fmt = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&ae->ch_layout, 1);
            ae->time_base = AVRational{1, 8000};
            if (oc->oformat->flags & AVFMT_GLOBALHEADER) ae->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (avcodec_open2(ae, acodec, nullptr) < 0 || avcodec_parameters_from_context(as->codecpar, ae) < 0) fail("sound encoder refused");
            as->time_base = ae->time_base;
        }
    }
    if (ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) fail("cannot write the file");
    if (ok && avformat_write_header(oc, nullptr) < 0) fail("cannot write the header");

    AVPacket* pkt = av_packet_alloc();
    auto drain = [&](AVCodecContext* enc, AVStream* st) {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            if (pkt->duration == 0 && enc == ve) pkt->duration = 1;  // one frame: the container's length counts the last
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(oc, pkt) < 0) fail("cannot write a packet");
        }
    };
    if (ok) {
        AVFrame* frame = av_frame_alloc();
        frame->format = ve->pix_fmt;
        frame->width = spec.width;
        frame->height = spec.height;
        av_frame_get_buffer(frame, 0);
        SwsContext* sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height, ve->pix_fmt,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> rgb(std::size_t(spec.width * spec.height * 3));
        for (std::size_t i = 0; i < spec.frames.size() && ok; ++i) {
            for (std::size_t p = 0; p < rgb.size(); p += 3) {
                rgb[p] = spec.frames[i].r;
                rgb[p + 1] = spec.frames[i].g;
                rgb[p + 2] = spec.frames[i].b;
            }
            av_frame_make_writable(frame);
            const std::uint8_t* src[1] = {rgb.data()};
            int stride[1] = {spec.width * 3};
            sws_scale(sws, src, stride, 0, spec.height, frame->data, frame->linesize);
            frame->pts = std::int64_t(i);
            if (avcodec_send_frame(ve, frame) < 0) fail("encoding refused a frame");
            drain(ve, vs);
        }
        avcodec_send_frame(ve, nullptr);
        drain(ve, vs);
        sws_freeContext(sws);
        av_frame_free(&frame);
    }
    if (ok && ae) {
        const int total = int(8000 * spec.frames.size() / std::size_t(spec.fps));
        AVFrame* frame = av_frame_alloc();
        for (int at = 0; at < total && ok; at += 800) {
            frame->nb_samples = std::min(800, total - at);
            frame->format = AV_SAMPLE_FMT_S16;
            frame->sample_rate = 8000;
            av_channel_layout_default(&frame->ch_layout, 1);
            av_frame_get_buffer(frame, 0);
            auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
            for (int k = 0; k < frame->nb_samples; ++k)
                samples[k] = std::int16_t(8000 * std::sin(2 * M_PI * 440 * (at + k) / 8000.0));
            frame->pts = at;
            if (avcodec_send_frame(ae, frame) < 0) fail("encoding refused sound");
            drain(ae, as);
            av_frame_unref(frame);
        }
        avcodec_send_frame(ae, nullptr);
        drain(ae, as);
        av_frame_free(&frame);
    }
    if (ok && av_write_trailer(oc) < 0) fail("cannot finish the file");
    av_packet_free(&pkt);
    avcodec_free_context(&ve);
    avcodec_free_context(&ae);
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

} // namespace movie_fixture
