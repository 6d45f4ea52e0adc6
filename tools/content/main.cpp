// content: computes the show's ten pictures and its module into a folder, the same bytes on
// every run. Usage: content FOLDER [NAME...]; with names, only those files are written.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "content/music.h"
#include "content/pictures.h"
#include "content/writers.h"

namespace {

// Pairs an output file name with the function that draws its picture; the entry with a null name
// and null function holds the place of the thumbnails, which main draws separately.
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
// Index of that null entry; every loop over picture_jobs skips it, and the thumbnails are drawn
// only after the other nine pictures exist.
constexpr int shots_slot = 8;
constexpr int jpeg_quality = 90;

// With no names after FOLDER every file is wanted; otherwise only exact matches count, so for
// "content out zoja.pcx" (argc 3) only zoja.pcx is true.
bool wanted(const char* name, int argc, char** argv)
{
    if (argc <= 2)
        return true;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

bool save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = folder + "/" + name;
    if (write_file(path, bytes))
        return true;
    std::fprintf(stderr, "content: cannot write %s\n", path.c_str());
    return false;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: content FOLDER [NAME...]\n");
        return 2;
    }
    std::string folder = argv[1];
    auto start = std::chrono::steady_clock::now();

    // The pictures are independent of each other, so they are drawn side by side; each is the
    // same whichever thread draws it. The thumbnails need every other picture.
    bool want_shots = wanted("shots.pcx", argc, argv);
    Image images[10];
    double took[10] = {};
    std::atomic<int> next{0};
    // Each pass claims the next slot from the atomic counter, so each slot is drawn by one thread
    // only and that thread writes its own images and took entries without a lock; when the
    // thumbnails are wanted, all nine other pictures are drawn even if unnamed, because draw_shots
    // reads them.
    auto work = [&] {
        for (int i = next++; i < 10; i = next++) {
            const PictureJob& job = picture_jobs[i];
            if (i == shots_slot || (!want_shots && !wanted(job.name, argc, argv)))
                continue;
            auto t = std::chrono::steady_clock::now();
            images[i] = job.draw();
            took[i] = seconds_since(t);
        }
    };
    // Between one and four workers, with the calling thread counted as one; hardware_concurrency
    // may report 0, which still gives one.
    unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    // Saving waits for every thread to finish and runs in show order; the first failed write ends
    // the program with exit code 1, and the files after it are not written.
    for (int i = 0; i < 10; ++i) {
        const PictureJob& job = picture_jobs[i];
        if (i == shots_slot || !wanted(job.name, argc, argv))
            continue;
        bool jpeg = std::strstr(job.name, ".jpg") != nullptr;
        if (!save(folder, job.name, jpeg ? encode_jpeg(images[i], jpeg_quality) : encode_pcx(images[i])))
            return 1;
        std::printf("content: %-12s %.2f s\n", job.name, took[i]);
    }
    if (want_shots) {
        // The nine drawn pictures in show order, with slot 8 left out.
        const Image* others[9];
        for (int i = 0, k = 0; i < 10; ++i)
            if (i != shots_slot)
                others[k++] = &images[i];
        if (!save(folder, "shots.pcx", encode_pcx(draw_shots(others))))
            return 1;
    }
    if (wanted("mooi.xm", argc, argv)) {
        auto t = std::chrono::steady_clock::now();
        if (!save(folder, "mooi.xm", compose_module()))
            return 1;
        std::printf("content: %-12s %.2f s\n", "mooi.xm", seconds_since(t));
    }
    std::printf("content: done in %.2f s\n", seconds_since(start));
    return 0;
}
