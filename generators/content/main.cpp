// content: computes the show's ten pictures and its module into a folder, the same bytes on
// every run, and packs them into the show's archive.
// Usage: content FOLDER [--pak ARCHIVE] [NAME...]; with names, only those files are written
// (and no archive, which needs all eleven).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/tool_error.h"
#include "content/compose_module.h"
#include "content/pictures.h"
#include "content/writers.h"
#include "gfx/pcx.h"
#include "lzpack/pak_write.h"

namespace {

struct PictureJob {
    const char* name;
    Image (*draw)();
};

// Show order; "tit.jpg" is the one JPEG.
constexpr PictureJob picture_jobs[] = {
    {"komns.pcx", draw_komns},
    {"zoja.pcx", draw_zoja},
    {"legnu.pcx", draw_legnu},
    {"handen.pcx", draw_handen},
    {"klaar.pcx", draw_klaar},
    {"tit.jpg", draw_title},
    {"nuvoel.pcx", draw_nuvoel},
    {"trevosk.pcx", draw_trevosk},
    {nullptr, nullptr},
    {"greets.pcx", draw_greets},
};
constexpr int shots_slot = 8;
constexpr int jpeg_quality = 90;

struct Options {
    std::string folder;
    const char* archive = nullptr;
    std::vector<std::string> names; // empty: every file
};

bool wanted(const Options& o, const char* name)
{
    return o.names.empty() || std::find(o.names.begin(), o.names.end(), name) != o.names.end();
}

bool save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = folder + "/" + name;
    if (write_file(path, bytes))
        return true;
    std::fprintf(stderr, "content: cannot write %s\n", path.c_str());
    return false;
}

// The show's own decoder must give back every pixel as drawn; a writer fault stops the build
// here rather than showing up as a wrong picture on screen.
std::vector<uint8_t> encode_pcx_checked(const char* name, const Image& image)
{
    std::vector<uint8_t> bytes = encode_pcx(image);
    DecodedPicture picture{};
    bool same = decode_pcx(bytes.data(), bytes.size(), picture) && picture.width == image.width &&
                picture.height == image.height &&
                std::equal(image.pixels.begin(), image.pixels.end(), picture.pixels);
    std::free(picture.pixels);
    if (!same) {
        std::fprintf(stderr, "content: %s does not read back as drawn\n", name);
        bytes.clear();
    }
    return bytes;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    tool_name = "content";
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pak") == 0 && i + 1 < argc)
            o.archive = argv[++i];
        else if (o.folder.empty())
            o.folder = argv[i];
        else
            o.names.push_back(argv[i]);
    }
    if (o.folder.empty() || (o.archive && !o.names.empty())) {
        std::fprintf(stderr, "usage: content FOLDER [--pak ARCHIVE] [NAME...]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();

    // The pictures are independent of each other, so they are drawn side by side; each is the
    // same whichever thread draws it. The thumbnails need every other picture.
    bool want_shots = wanted(o, "shots.pcx");
    Image images[10];
    double took[10] = {};
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < 10; i = next++) {
            const PictureJob& job = picture_jobs[i];
            if (i == shots_slot || (!want_shots && !wanted(o, job.name)))
                continue;
            auto t = std::chrono::steady_clock::now();
            images[i] = job.draw();
            took[i] = seconds_since(t);
        }
    };
    unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();

    // The module first, then the pictures in show order.
    std::vector<PakInput> files;
    if (wanted(o, "mooi.xm")) {
        auto t = std::chrono::steady_clock::now();
        files.push_back({"mooi.xm", compose_module()});
        if (files.back().bytes.empty())
            return 1; // the composer has said why
        std::printf("content: %-12s %.2f s\n", "mooi.xm", seconds_since(t));
    }
    for (int i = 0; i < 10; ++i) {
        const PictureJob& job = picture_jobs[i];
        if (i == shots_slot) {
            if (!want_shots)
                continue;
            const Image* others[9];
            for (int k = 0, j = 0; k < 10; ++k)
                if (k != shots_slot)
                    others[j++] = &images[k];
            files.push_back({"shots.pcx", encode_pcx_checked("shots.pcx", draw_shots(others))});
            if (files.back().bytes.empty())
                return 1;
            continue;
        }
        if (!wanted(o, job.name))
            continue;
        bool jpeg = std::strstr(job.name, ".jpg") != nullptr;
        files.push_back({job.name, jpeg ? encode_jpeg(images[i], jpeg_quality) : encode_pcx_checked(job.name, images[i])});
        if (files.back().bytes.empty())
            return 1;
        std::printf("content: %-12s %.2f s\n", job.name, took[i]);
    }
    for (const PakInput& f : files)
        if (!save(o.folder, f.name.c_str(), f.bytes))
            return 1;
    std::printf("content: computed in %.2f s\n", seconds_since(start));

    if (o.archive) {
        auto t = std::chrono::steady_clock::now();
        std::vector<PakStored> stored;
        std::string error;
        if (!write_pak_file(o.archive, files, &stored, error)) {
            std::fprintf(stderr, "content: cannot write %s: %s\n", o.archive, error.c_str());
            return 1;
        }
        uint64_t packed = 0;
        for (const PakStored& s : stored)
            packed += s.packed_size;
        std::printf("content: packed %zu files into %s, %llu bytes, in %.2f s\n", stored.size(), o.archive,
                    (unsigned long long)packed, seconds_since(t));
    }
    return 0;
}
