/*
 * Turns raw sound and pictures into Ogg or movie containers through FFmpeg, with one function for
 * sound in memory and two for movies on disk. The three share a pattern: allocate a container and
 * encoders, open the encoders, copy their parameters to the streams, write the header, feed
 * frames, flush, write the trailer, free. That order matters, because the header is built from the
 * opened encoders' parameters and the trailer must follow the last packet. Each function's local
 * drain moves finished packets from encoder to muxer after each frame sent. Failures go into a
 * local ok flag, which later steps test and which decides the result.
 */
#include "tools/encode/Encode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace encode {

// Encodes into a growing memory buffer in place of a file, so the whole Ogg stream comes back as
// the string. An empty string is the failure signal, and the reason goes to *error only if error
// is not null.
std::string oggVorbis(const std::vector<float>& samples, int rate, int channels, int bitRate, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::string();
    };
    if (channels < 1 || rate <= 0) return fail("no channels or no rate");
    const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
    // Remembers that the fallback encoder was chosen, because FFmpeg refuses to open it unless
    // experimental codecs are allowed further down.
    bool native = false;
    if (!codec) {
        codec = avcodec_find_encoder_by_name("vorbis");
        native = true;
    }
    if (!codec) return fail("no Vorbis encoder in this system's codec library");
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "ogg", nullptr) < 0 || !fmt) return fail("no Ogg muxer");
    // Same input, same bytes: no random stream serial, no encoder version text.
    fmt->flags |= AVFMT_FLAG_BITEXACT;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(fmt, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::string out;
    bool ok = ctx && stream && pkt && frame;
    // Runs once on each way out after the allocations, and reads ok: the bytes reach out only if
    // ok is still true. A failing path must therefore set ok to false before calling it. The
    // FFmpeg free calls used here accept objects that were not allocated.
    auto cleanup = [&] {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        // pb is null until avio_open_dyn_buf succeeds. Closing the buffer flushes it and hands
        // over memory that must be released with av_free, even when the bytes are not wanted.
        if (fmt->pb) {
            std::uint8_t* buf = nullptr;
            int n = avio_close_dyn_buf(fmt->pb, &buf);
            if (ok && n > 0) out.assign(reinterpret_cast<char*>(buf), std::size_t(n));
            av_free(buf);
            fmt->pb = nullptr;
        }
        avformat_free_context(fmt);
    };
    if (!ok) {
        cleanup();
        return fail("out of memory");
    }
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    // Planar float: each channel has its own plane in frame->data, so the interleaved input has to
    // be split before sending.
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // One tick is one sample, so a frame's pts is simply the index of its first sample.
    ctx->time_base = AVRational{1, rate};
    ctx->bit_rate = bitRate;
    ctx->flags |= AV_CODEC_FLAG_BITEXACT;
    if (native) ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // A container with this flag wants the codec headers up front, not inside the packets. The
    // encoder reads the flag when it opens, so it has to be set before avcodec_open2.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(ctx, codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, ctx) < 0 ||
        avio_open_dyn_buf(&fmt->pb) < 0) {
        ok = false;
        cleanup();
        return fail("the Vorbis encoder did not open");
    }
    // Only a request: avformat_write_header may pick another time base for the stream, which is
    // why drain rescales each packet's times.
    stream->time_base = AVRational{1, rate};
    if (avformat_write_header(fmt, nullptr) < 0) {
        ok = false;
        cleanup();
        return fail("the Ogg header could not be written");
    }
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            av_packet_rescale_ts(pkt, ctx->time_base, stream->time_base);
            pkt->stream_index = stream->index;
            av_interleaved_write_frame(fmt, pkt);
        }
    };
    // Known only after the encoder has opened; 0 means it sets no fixed size, and 1024 is used
    // then.
    const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    // Counts samples per channel. A trailing incomplete group is dropped: 7 values in stereo give
    // 3.
    const int total = int(samples.size() / std::size_t(channels));
    for (int done = 0; done < total && ok;) {
        // Only the last frame may be shorter than frameSize; a fixed-size encoder refuses a short
        // frame earlier in the stream.
        int n = std::min(frameSize, total - done);
        frame->nb_samples = n;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
            ok = false;
            break;
        }
        for (int c = 0; c < channels; ++c) {
            auto* d = reinterpret_cast<float*>(frame->data[c]);
            // Picks channel c out of the interleaved input. In stereo with done = 1024, i = 2 and
            // c = 1 this reads samples[1026 * 2 + 1], which is element 2053.
            for (int i = 0; i < n; ++i) d[i] = samples[std::size_t(done + i) * std::size_t(channels) + std::size_t(c)];
        }
        frame->pts = done;
        if (avcodec_send_frame(ctx, frame) < 0) ok = false;
        // Drops this frame's buffer, since the next round allocates a new one. The encoder keeps
        // its own reference if it still needs the data.
        av_frame_unref(frame);
        drain();
        done += n;
    }
    // A null frame tells the encoder that the input has ended, so the next drain gets the packets
    // it was still holding back.
    avcodec_send_frame(ctx, nullptr);
    drain();
    if (av_write_trailer(fmt) < 0) ok = false;
    cleanup();
    if (!ok || out.empty()) return fail("Vorbis encoding failed");
    return out;
}

// Encodes the whole picture track first, then the optional tone. Nothing returns early once the
// container exists: after a failure the guarded steps are skipped and control falls through to the
// shared release at the end.
bool writeMovie(const std::string& path, const MovieSpec& spec, std::string& why) {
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
    // Motion JPEG uses full-range colour (0 to 255), while the other codecs get the limited video
    // range. The pixel format and color_range must agree, or the colours shift on decoding.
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
        // Without B-frames, packets leave the encoder in display order.
        ve->max_b_frames = 0;
        ve->flags |= AV_CODEC_FLAG_QSCALE;
        // Fixed quality in place of a bit rate: with the QSCALE flag the encoder reads this as a
        // quantiser, here 2, scaled to FFmpeg's lambda units.
        ve->global_quality = FF_QP2LAMBDA * 2;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) ve->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(ve, vcodec, nullptr) < 0 || avcodec_parameters_from_context(vs->codecpar, ve) < 0)
            fail("picture encoder refused");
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
            if (avcodec_open2(ae, acodec, nullptr) < 0 || avcodec_parameters_from_context(as->codecpar, ae) < 0)
                fail("sound encoder refused");
            as->time_base = ae->time_base;
        }
    }
    if (ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) fail("cannot write the file");
    if (ok && avformat_write_header(oc, nullptr) < 0) fail("cannot write the header");

    AVPacket* pkt = av_packet_alloc();
    auto drain = [&](AVCodecContext* enc, AVStream* st) {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            if (pkt->duration == 0 && enc == ve) pkt->duration = 1; // one frame: the container's length counts the last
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
        SwsContext* sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                         ve->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> rgb(std::size_t(spec.width * spec.height * 3));
        for (std::size_t i = 0; i < spec.frames.size() && ok; ++i) {
            for (std::size_t p = 0; p < rgb.size(); p += 3) {
                rgb[p] = spec.frames[i].r;
                rgb[p + 1] = spec.frames[i].g;
                rgb[p + 2] = spec.frames[i].b;
            }
            // The encoder may still hold a reference to the previous picture's buffer. This gives
            // the frame a buffer of its own in that case, so the new picture does not overwrite
            // the old one.
            av_frame_make_writable(frame);
            const std::uint8_t* src[1] = {rgb.data()};
            int stride[1] = {spec.width * 3};
            // Source and target have the same size, so this only converts packed RGB to the
            // encoder's planar YUV.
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
        // Tone length in samples, matched to the picture and rounded down: 3 frames at 7 fps give
        // 24000 / 7 = 3428, sent as four blocks of 800 and one of 228.
        const int total = int(8000 * spec.frames.size() / std::size_t(spec.fps));
        AVFrame* frame = av_frame_alloc();
        for (int at = 0; at < total && ok; at += 800) {
            frame->nb_samples = std::min(800, total - at);
            frame->format = AV_SAMPLE_FMT_S16;
            frame->sample_rate = 8000;
            av_channel_layout_default(&frame->ch_layout, 1);
            av_frame_get_buffer(frame, 0);
            auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
            // The phase counts from the start of the track through at + k, so the tone runs on
            // smoothly from block to block. The peak of 8000 is about a quarter of the 16-bit
            // range.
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

// Needs both libtheora and libvorbis, with no fallback, and looks them up before allocating or
// touching the file. A failure after the file has been opened leaves an unfinished one at path, so
// a caller should check the result before using it.
bool writeOggMovie(const std::string& path, const OggMovie& movie, std::string& why) {
    const AVCodec* vcodec = avcodec_find_encoder_by_name("libtheora");
    const AVCodec* acodec = avcodec_find_encoder_by_name("libvorbis");
    if (!vcodec || !acodec) {
        why = "no Theora or Vorbis encoder in this system's codec library";
        return false;
    }
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "ogg", path.c_str()) < 0 || !oc) {
        why = "no Ogg muxer";
        return false;
    }
    oc->flags |= AVFMT_FLAG_BITEXACT;
    bool ok = true;
    // Keeps the first failure's text; later failed checks do not replace it. The condition is
    // evaluated before the call, so conditions that begin with !ok || skip their FFmpeg call once
    // something has failed.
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
        ve->width = movie.width;
        ve->height = movie.height;
        ve->time_base = AVRational{1, movie.fps};
        ve->framerate = AVRational{movie.fps, 1};
        ve->pix_fmt = AV_PIX_FMT_YUV420P;
        // Asks for a key frame at least once per second of picture.
        ve->gop_size = movie.fps;
        ve->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
        // The movie's quality is a quantiser, so a larger number means a coarser picture; the
        // factor converts it to lambda units, as in writeMovie.
        ve->global_quality = FF_QP2LAMBDA * movie.quality;
        ae->sample_rate = movie.rate;
        av_channel_layout_default(&ae->ch_layout, 1);
        ae->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ae->time_base = AVRational{1, movie.rate};
        ae->bit_rate = 64000;
        ae->flags |= AV_CODEC_FLAG_BITEXACT;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) {
            ve->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            ae->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(ve, vcodec, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, ve) >= 0,
              "the Theora encoder did not open");
        check(
            !ok || (avcodec_open2(ae, acodec, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, ae) >= 0),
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
    SwsContext* sws = nullptr;
    if (ok) {
        vf->format = ve->pix_fmt;
        vf->width = movie.width;
        vf->height = movie.height;
        check(av_frame_get_buffer(vf, 0) >= 0, "out of memory");
        sws = sws_getContext(movie.width, movie.height, AV_PIX_FMT_RGBA, movie.width, movie.height, ve->pix_fmt,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
        check(sws != nullptr, "no picture converter");
    }
    // Picture and sound in step, so the muxer interleaves them.
    const int frameSize = ae && ae->frame_size > 0 ? ae->frame_size : 1024;
    const int totalSamples = int(movie.sound.size());
    // One buffer serves all frames, so the callback finds the previous picture in it. It must keep
    // the size at width × height × 4, because the converter reads that many bytes.
    std::vector<std::uint8_t> rgba(std::size_t(movie.width) * std::size_t(movie.height) * 4);
    int sent = 0;
    for (int i = 0; i < movie.frames && ok; ++i) {
        movie.frame(i, rgba);
        check(av_frame_make_writable(vf) >= 0, "out of memory");
        const std::uint8_t* src[1] = {rgba.data()};
        int stride[1] = {movie.width * 4};
        sws_scale(sws, src, stride, 0, movie.height, vf->data, vf->linesize);
        vf->pts = i;
        check(avcodec_send_frame(ve, vf) >= 0, "the picture encoder refused a frame");
        drain(ve, vs);
        // Sample position where picture i ends, capped at the sound's length. At 24 fps and 22050
        // Hz, picture 0 gives 918.75, cut to 918. Sound shorter than the picture just stops early,
        // and sending stops once the last picture's end is reached.
        const int upTo = std::min(totalSamples, int(double(i + 1) / movie.fps * movie.rate));
        while (ok && sent < upTo) {
            // Limited by the remaining sound, not by upTo, so that only the final block can be
            // short. Sound may therefore run slightly ahead of the picture: with blocks of 64,
            // reaching 918 takes 15 blocks, or 960 samples, and the next picture continues from
            // there.
            int n = std::min(frameSize, totalSamples - sent);
            af->nb_samples = n;
            af->format = ae->sample_fmt;
            af->sample_rate = movie.rate;
            av_channel_layout_copy(&af->ch_layout, &ae->ch_layout);
            check(av_frame_get_buffer(af, 0) >= 0, "out of memory");
            if (!ok) break;
            auto* d = reinterpret_cast<float*>(af->data[0]);
            for (int k = 0; k < n; ++k) d[k] = movie.sound[std::size_t(sent + k)];
            af->pts = sent;
            check(avcodec_send_frame(ae, af) >= 0, "the sound encoder refused samples");
            av_frame_unref(af);
            drain(ae, as);
            sent += n;
        }
    }
    // Both encoders must be flushed and drained before the trailer, since packets cannot be added
    // after it.
    if (ok) {
        avcodec_send_frame(ve, nullptr);
        drain(ve, vs);
        avcodec_send_frame(ae, nullptr);
        drain(ae, as);
        check(av_write_trailer(oc) >= 0, "cannot finish the file");
    }
    sws_freeContext(sws);
    av_frame_free(&vf);
    av_frame_free(&af);
    av_packet_free(&pkt);
    avcodec_free_context(&ve);
    avcodec_free_context(&ae);
    // The file is closed before its container context is freed, as the context holds the only
    // pointer to it. pb is null if opening failed or was skipped.
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
    return ok;
}

} // namespace encode
