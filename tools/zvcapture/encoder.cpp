// The video file through FFmpeg's libraries: the show's pictures scaled into the frame, converted
// (by convert_to_i420, several times quicker than libswscale's general path, or by libswscale
// while it scales by areas) and encoded by libx264 (4:2:0, or lossless RGB) on a thread of its
// own, the music by AAC or FLAC, muxed as the OUTPUT's ending says.
// Everything FFmpeg is kept in this file.
#include "zvcapture/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "zvcapture/capture.h"

// Fast enough for several times real time on two cores, on pictures that change only in
// brightness: preset veryfast for 4:2:0, ultrafast for lossless RGB (FFV1 is far slower).
constexpr const char* lossy_preset = "veryfast";
constexpr const char* lossless_preset = "ultrafast";
constexpr int64_t aac_bit_rate = 192000;

static AVFormatContext* format = nullptr;
static AVCodecContext* video = nullptr;
static AVCodecContext* audio = nullptr;
static AVStream* video_stream = nullptr;
static AVStream* audio_stream = nullptr;
static AVPacket* packet = nullptr;
// The show's picture to its place, when not whole pixels; for 4:2:0 converted on the way, at
// the picture's own size (some ten times quicker than scaling its pixels and converting them).
static SwsContext* scaler = nullptr;
static std::vector<uint8_t> canvas; // the whole frame in BGR0, for 4:2:0 with repeated pixels
static PicturePlace place{};
static int video_width = 0, video_height = 0;
static bool lossless = false;
static uint64_t frames_written = 0;
static std::vector<float> pending; // interleaved samples not yet a whole audio frame
static int64_t samples_sent = 0;
static std::string output_name;
// The audio encoder's wants, copied so that the show's thread need not read its context.
static int sound_frame_size = 0;
static AVSampleFormat sound_format = AV_SAMPLE_FMT_NONE;

// x264 waits for its frame threads inside each call, so the encoders and the muxer run on a
// thread of their own: meanwhile the show composes, scales and converts the next picture and
// renders the music. Two pictures in the encoder's format take turns: one is filled while the
// frames that show the other are sent.
constexpr int picture_count = 2;
constexpr size_t most_jobs = 8; // waiting for the encoding thread; it lags a few frames at most

struct EncoderJob {
    AVFrame* sound;  // an audio frame, the job's own; null for a video frame
    int picture;     // the video frame's picture
    int64_t pts;     // the video frame's time in frames
};

static AVFrame* pictures[picture_count] = {};
static int picture_users[picture_count] = {}; // the jobs waiting to send each picture
static int current_picture = 0;               // the one the video shows now
static std::thread encoding;
static std::mutex jobs_lock; // guards what follows, shared by the two threads
static std::condition_variable jobs_given, jobs_done;
static std::deque<EncoderJob> jobs;
static bool jobs_end = false;       // the encoding thread stops when it has sent all jobs
static bool jobs_abandoned = false; // it stops at once, sending no more
struct EncoderFailure {
    const char* what;
    int code; // FFmpeg's, 0 while all is well
};
static EncoderFailure failure{};

static std::string describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

[[noreturn]] static void fail(EncoderFailure failed)
{
    capture_fail("writing " + output_name + ": " + failed.what + ": " + describe(failed.code));
}

// Hands everything the encoder has ready to the muxer.
static EncoderFailure drain(AVCodecContext* codec, AVStream* stream)
{
    for (;;) {
        int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return {};
        if (result < 0)
            return {"encoding", result};
        // A video frame lasts one tick of its time base; MP4 needs that to keep the last one.
        if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO)
            packet->duration = 1;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = av_interleaved_write_frame(format, packet);
        if (result < 0)
            return {"muxing", result};
    }
}

static EncoderFailure send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
{
    const int result = avcodec_send_frame(codec, frame);
    if (result < 0)
        return {"encoding", result};
    return drain(codec, stream);
}

static EncoderFailure run_job(const EncoderJob& job)
{
    if (job.sound)
        return send(audio, audio_stream, job.sound);
    pictures[job.picture]->pts = job.pts;
    return send(video, video_stream, pictures[job.picture]);
}

static void encode_jobs()
{
    std::unique_lock<std::mutex> lock(jobs_lock);
    for (;;) {
        jobs_given.wait(lock, [] { return !jobs.empty() || jobs_end || jobs_abandoned; });
        if (jobs_abandoned || jobs.empty())
            return;
        // Left in the queue while it runs: its picture stays in use until sent.
        EncoderJob job = jobs.front();
        lock.unlock();
        const EncoderFailure result = run_job(job);
        lock.lock();
        jobs.pop_front();
        if (job.sound)
            av_frame_free(&job.sound);
        else
            --picture_users[job.picture];
        if (result.code < 0)
            failure = result;
        jobs_done.notify_all();
        if (failure.code < 0)
            return;
    }
}

// Waits under `lock` until `ready` holds; a failure of the encoding thread ends the capture.
template <typename Condition>
static void wait_for_encoding(std::unique_lock<std::mutex>& lock, Condition ready)
{
    jobs_done.wait(lock, [&] { return failure.code < 0 || ready(); });
    if (failure.code < 0) {
        const EncoderFailure failed = failure;
        lock.unlock();
        fail(failed);
    }
}

static void give_job(const EncoderJob& job)
{
    std::unique_lock<std::mutex> lock(jobs_lock);
    wait_for_encoding(lock, [] { return jobs.size() < most_jobs; });
    jobs.push_back(job);
    if (!job.sound)
        ++picture_users[job.picture];
    jobs_given.notify_one();
}

// Lets the encoding thread send what it has been given, or drop it when `abandon`, and end.
static void stop_encoding(bool abandon)
{
    if (!encoding.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(jobs_lock);
        jobs_end = true;
        jobs_abandoned = abandon;
    }
    jobs_given.notify_one();
    encoding.join();
    for (EncoderJob& job : jobs)
        av_frame_free(&job.sound);
    jobs.clear();
    if (failure.code < 0 && !abandon)
        fail(failure);
}

static AVCodecContext* open_codec(const char* name, AVStream** stream, std::string& error,
                                  void (*configure)(AVCodecContext*))
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        error = std::string("this FFmpeg has no ") + name + " encoder";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    *stream = avformat_new_stream(format, nullptr);
    if (!context || !*stream) {
        error = "out of memory";
        return nullptr;
    }
    configure(context);
    // Same input, same bytes: no version strings, dates or random identifiers.
    context->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(context, codec, nullptr);
    if (result >= 0)
        result = avcodec_parameters_from_context((*stream)->codecpar, context);
    if (result < 0) {
        error = std::string("cannot open the ") + name + " encoder: " + describe(result);
        avcodec_free_context(&context);
        return nullptr;
    }
    (*stream)->time_base = context->time_base;
    (*stream)->avg_frame_rate = context->framerate;
    return context;
}

static int video_fps = 60;
static int video_quality = capture_default_quality;

static void configure_video(AVCodecContext* context)
{
    context->width = video_width;
    context->height = video_height;
    context->time_base = {1, video_fps};
    context->framerate = {video_fps, 1};
    context->sample_aspect_ratio = {1, 1};
    context->thread_count = 0; // as many as x264 finds useful
    // Lossless frames larger than the show's go a little sooner and in less memory by slices
    // (ultrafast has neither lookahead nor B-frames for frame threads to overlap).
    if (lossless && video_width * video_height > show_width * show_height)
        av_opt_set(context->priv_data, "x264-params", "sliced-threads=1", 0);
    if (lossless) {
        context->pix_fmt = AV_PIX_FMT_BGR0; // the show's own pixels, as they are
        av_opt_set(context->priv_data, "preset", lossless_preset, 0);
        av_opt_set_int(context->priv_data, "qp", 0, 0);
    } else {
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->color_range = AVCOL_RANGE_MPEG;
        context->colorspace = AVCOL_SPC_BT709;
        context->color_primaries = AVCOL_PRI_BT709;
        context->color_trc = AVCOL_TRC_BT709;
        av_opt_set(context->priv_data, "preset", lossy_preset, 0);
        av_opt_set_double(context->priv_data, "crf", video_quality, 0);
    }
}

static void configure_aac(AVCodecContext* context)
{
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = int(capture_sample_rate);
    context->time_base = {1, int(capture_sample_rate)};
    context->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    context->bit_rate = aac_bit_rate;
    // Three times the speed of the default search, and as clean at this rate.
    av_opt_set(context->priv_data, "aac_coder", "fast", 0);
}

static void configure_flac(AVCodecContext* context)
{
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    context->sample_rate = int(capture_sample_rate);
    context->time_base = {1, int(capture_sample_rate)};
    context->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
}

static bool make_frames(std::string& error)
{
    packet = av_packet_alloc();
    if (!packet) {
        error = "out of memory";
        return false;
    }
    for (AVFrame*& picture : pictures) {
        picture = av_frame_alloc();
        if (!picture) {
            error = "out of memory";
            return false;
        }
        picture->format = video->pix_fmt;
        picture->width = video_width;
        picture->height = video_height;
        if (av_frame_get_buffer(picture, 0) < 0) {
            error = "out of memory";
            return false;
        }
        // Black: the bars of a frame whose picture is scaled by areas are never written again,
        // and the first picture may be none.
        for (int plane = 0; plane < (lossless ? 1 : 3); ++plane) {
            const int rows = plane == 0 ? video_height : video_height / 2;
            const size_t row_bytes = lossless ? size_t(video_width) * 4
                                              : size_t(plane == 0 ? video_width : video_width / 2);
            for (int y = 0; y < rows; ++y)
                std::memset(picture->data[plane] + size_t(y) * picture->linesize[plane],
                            lossless ? 0 : plane == 0 ? 16 : 128, row_bytes);
        }
    }
    const bool scaled = video_width != show_width || video_height != show_height;
    if (scaled && place.factor == 0) {
        scaler = sws_getContext(show_width, show_height, AV_PIX_FMT_BGR0, place.width,
                                place.height, video->pix_fmt, SWS_AREA, nullptr, nullptr, nullptr);
        // Studio-range BT.709, as convert_to_i420 and the stream's tags have it.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        if (!scaler ||
            (!lossless && sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0)) {
            error = "cannot scale the picture to " + std::to_string(place.width) + "x" +
                    std::to_string(place.height);
            return false;
        }
    } else if (!lossless && scaled) {
        canvas.assign(size_t(video_width) * video_height * 4, 0); // the bars stay black
    }
    return true;
}

bool encoder_open(const CaptureOptions& options, const char* path, std::string& error)
{
    output_name = options.output;
    lossless = options.lossless;
    video_width = options.width;
    video_height = options.height;
    video_fps = options.fps;
    video_quality = options.quality;
    place = place_picture(video_width, video_height, show_width, show_height);
    const bool mp4 = options.container == CaptureContainer::mp4;
    av_log_set_level(AV_LOG_ERROR);
    if (avformat_alloc_output_context2(&format, nullptr, mp4 ? "mp4" : "matroska", path) < 0 ||
        !format) {
        error = "cannot set up the container";
        return false;
    }
    format->flags |= AVFMT_FLAG_BITEXACT;
    video = open_codec(lossless ? "libx264rgb" : "libx264", &video_stream, error, configure_video);
    if (!video)
        return false;
    audio = open_codec(mp4 ? "aac" : "flac", &audio_stream, error,
                       mp4 ? configure_aac : configure_flac);
    if (!audio || !make_frames(error))
        return false;
    sound_frame_size = audio->frame_size;
    sound_format = audio->sample_fmt;
    int result = avio_open(&format->pb, path, AVIO_FLAG_WRITE);
    if (result < 0) {
        error = "cannot write " + std::string(path) + ": " + describe(result);
        return false;
    }
    result = avformat_write_header(format, nullptr);
    if (result < 0) {
        error = "cannot start " + std::string(path) + ": " + describe(result);
        return false;
    }
    jobs_end = jobs_abandoned = false;
    failure = {};
    try {
        encoding = std::thread(encode_jobs);
    } catch (const std::system_error& refused) {
        error = std::string("cannot start the encoding thread: ") + refused.what();
        return false;
    }
    return true;
}

// The show's picture repeated factor x factor times a pixel, into rows `to_pitch` bytes apart.
template <int factor>
static void repeat_pixels(const uint8_t* pixels, int32_t pitch, uint8_t* to, int to_pitch)
{
    for (int y = 0; y < show_height; ++y) {
        uint8_t* first = to + size_t(y) * factor * to_pitch;
        const uint8_t* from = pixels + size_t(y) * pitch;
        if (factor == 1) {
            std::memcpy(first, from, size_t(show_width) * 4);
            continue;
        }
        uint32_t* row = reinterpret_cast<uint32_t*>(first);
        for (int x = 0; x < show_width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, from + 4 * x, 4);
            for (int i = 0; i < factor; ++i)
                row[factor * x + i] = pixel;
        }
        for (int i = 1; i < factor; ++i)
            std::memcpy(first + size_t(i) * to_pitch, first, size_t(show_width) * factor * 4);
    }
}

static void repeat_pixels(const uint8_t* pixels, int32_t pitch, uint8_t* to, int to_pitch,
                          int factor)
{
    switch (factor) {
    case 1: return repeat_pixels<1>(pixels, pitch, to, to_pitch);
    case 2: return repeat_pixels<2>(pixels, pitch, to, to_pitch);
    case 3: return repeat_pixels<3>(pixels, pitch, to, to_pitch);
    case 4: return repeat_pixels<4>(pixels, pitch, to, to_pitch);
    default: break;
    }
    for (int y = 0; y < show_height * factor; ++y) {
        const uint8_t* from = pixels + size_t(y / factor) * pitch;
        uint32_t* row = reinterpret_cast<uint32_t*>(to + size_t(y) * to_pitch);
        for (int x = 0; x < show_width * factor; ++x)
            std::memcpy(row + x, from + 4 * (x / factor), 4);
    }
}

// The picture into a BGR0 frame whose bars are black already.
static void place_pixels(const uint8_t* pixels, int32_t pitch, uint8_t* to, int to_pitch)
{
    uint8_t* corner = to + size_t(place.y) * to_pitch + size_t(place.x) * 4;
    if (!pixels) {
        for (int y = 0; y < place.height; ++y)
            std::memset(corner + size_t(y) * to_pitch, 0, size_t(place.width) * 4);
    } else if (place.factor > 0) {
        repeat_pixels(pixels, pitch, corner, to_pitch, place.factor);
    } else {
        const uint8_t* from[4] = {pixels};
        const int from_pitch[4] = {pitch};
        uint8_t* into[4] = {corner};
        const int into_pitch[4] = {to_pitch};
        sws_scale(scaler, from, from_pitch, 0, show_height, into, into_pitch);
    }
}

void encoder_set_picture(const uint8_t* pixels, int32_t pitch)
{
    const int next = (current_picture + 1) % picture_count;
    {
        std::unique_lock<std::mutex> lock(jobs_lock);
        wait_for_encoding(lock, [next] { return picture_users[next] == 0; });
    }
    AVFrame* picture = pictures[next];
    // Should FFmpeg still hold the memory, the picture gets memory of its own, a copy.
    const int result = av_frame_make_writable(picture);
    if (result < 0)
        fail({"encoding", result});
    current_picture = next;
    if (lossless) {
        place_pixels(pixels, pitch, picture->data[0], picture->linesize[0]);
        return;
    }
    if (scaler) {
        static const std::vector<uint8_t> black(size_t(show_width) * show_height * 4, 0);
        const uint8_t* from[4] = {pixels ? pixels : black.data()};
        const int from_pitch[4] = {pixels ? pitch : show_width * 4};
        uint8_t* into[4] = {};
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1; // the chroma's half size
            into[plane] = picture->data[plane] +
                          size_t(place.y >> shift) * picture->linesize[plane] +
                          size_t(place.x >> shift);
        }
        sws_scale(scaler, from, from_pitch, 0, show_height, into, picture->linesize);
        return;
    }
    const uint8_t* from = pixels;
    int from_pitch = pitch;
    if (!canvas.empty() || !pixels) {
        if (canvas.empty())
            canvas.assign(size_t(video_width) * video_height * 4, 0);
        place_pixels(pixels, pitch, canvas.data(), video_width * 4);
        from = canvas.data();
        from_pitch = video_width * 4;
    }
    convert_to_i420(from, from_pitch, video_width, video_height, picture->data[0],
                    picture->linesize[0], picture->data[1], picture->linesize[1], picture->data[2],
                    picture->linesize[2]);
}

void encoder_write_frame()
{
    give_job({nullptr, current_picture, int64_t(frames_written++)});
}

// Sends `frames` of the pending samples as one audio frame.
static void send_samples(int frames)
{
    AVFrame* sound = av_frame_alloc();
    if (!sound)
        fail({"encoding", AVERROR(ENOMEM)});
    sound->nb_samples = frames;
    sound->format = sound_format;
    sound->sample_rate = int(capture_sample_rate);
    sound->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    const int result = av_frame_get_buffer(sound, 0);
    if (result < 0) {
        av_frame_free(&sound);
        fail({"encoding", result});
    }
    const float* from = pending.data();
    if (sound_format == AV_SAMPLE_FMT_FLTP) {
        float* left = reinterpret_cast<float*>(sound->data[0]);
        float* right = reinterpret_cast<float*>(sound->data[1]);
        for (int i = 0; i < frames; ++i) {
            left[i] = from[2 * i];
            right[i] = from[2 * i + 1];
        }
    } else {
        // The sound card's 16 bits, rounded as FFmpeg's own conversion rounds.
        int16_t* out = reinterpret_cast<int16_t*>(sound->data[0]);
        for (int i = 0; i < 2 * frames; ++i) {
            const long value = std::lrintf(from[i] * 32768.0f);
            out[i] = int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
        }
    }
    sound->pts = samples_sent;
    samples_sent += frames;
    pending.erase(pending.begin(), pending.begin() + 2 * frames);
    give_job({sound, 0, 0});
}

void encoder_write_samples(const float* samples, uint32_t frames)
{
    pending.insert(pending.end(), samples, samples + 2 * size_t(frames));
    const size_t frame_size = size_t(sound_frame_size);
    while (pending.size() >= 2 * frame_size)
        send_samples(int(frame_size));
}

void encoder_close()
{
    if (!pending.empty())
        send_samples(int(pending.size() / 2));
    stop_encoding(false);
    EncoderFailure flushed = send(audio, audio_stream, nullptr);
    if (flushed.code == 0)
        flushed = send(video, video_stream, nullptr);
    if (flushed.code < 0)
        fail(flushed);
    int result = av_write_trailer(format);
    if (result < 0)
        fail({"finishing", result});
    result = avio_closep(&format->pb);
    if (result < 0)
        fail({"closing", result});
    encoder_abandon(); // what is left is memory
}

void encoder_abandon()
{
    stop_encoding(true);
    if (format && format->pb)
        avio_closep(&format->pb);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    for (AVFrame*& picture : pictures)
        av_frame_free(&picture);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    scaler = nullptr;
    if (format)
        avformat_free_context(format);
    format = nullptr;
}

uint64_t encoder_frames()
{
    return frames_written;
}
