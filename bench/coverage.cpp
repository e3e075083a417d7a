// How much of the set a picture shows, for bench/complete.
//   coverage reference CX CY XMIN XMAX YMIN YMAX FINAL.png REF [none|proved]
//     writes REF, the pixels that hold the set: those the escape-time scan
//     proves (connected sets; none: no scan) and those lit in FINAL, a
//     complete picture (proved: only those the scan proves);
//     prints the proved pixels, FINAL's lit ones, how many of the proved
//     it lights, and how many of its pixels the scan proves empty (false).
//   coverage count REF PICTURE.png...
//     prints, for each picture, its share of REF's pixels and its pixels
//     outside REF.

#include <png.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/reference.h"

namespace {

struct image {
  int width = 0, height = 0;
  std::vector<uint8_t> lit;
};

bool readpicture(const char* path, image& out) {
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&im, path)) return false;
  im.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> gray(PNG_IMAGE_SIZE(im));
  if (!png_image_finish_read(&im, nullptr, gray.data(), 0, nullptr)) return false;
  out.width = static_cast<int>(im.width);
  out.height = static_cast<int>(im.height);
  out.lit.resize(gray.size());
  for (size_t i = 0; i < gray.size(); ++i) out.lit[i] = gray[i] != 0;
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: coverage reference CX CY XMIN XMAX YMIN YMAX FINAL.png REF [none|proved]\n"
               "       coverage count REF PICTURE.png...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 10 || argc == 11) && std::strcmp(argv[1], "reference") == 0) {
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = std::strtod(argv[2 + i], nullptr);
    image final;
    if (!readpicture(argv[8], final)) return usage();
    std::vector<int8_t> proof(final.lit.size(), reference::unknown);
    bool only = argc == 11 && std::strcmp(argv[10], "proved") == 0;
    if (argc == 10 || only)
      proof = reference::classify(v[0], v[1], v[2], v[3], v[4], v[5], final.width, final.height);
    std::string ref(final.lit.size(), '\0');
    long proved = 0, lit = 0, shown = 0, wrong = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      int x = static_cast<int>(i % final.width), y = static_cast<int>(i / final.width);
      bool inner = x > 0 && y > 0 && x < final.width - 1 && y < final.height - 1;
      bool holds = inner && proof[i] == reference::holds;
      proved += holds;
      lit += final.lit[i];
      shown += holds && final.lit[i];
      wrong += final.lit[i] && proof[i] == reference::empty;
      ref[i] = static_cast<char>(holds || (!only && final.lit[i]));
    }
    std::ofstream out(argv[9], std::ios::binary);
    out << final.width << ' ' << final.height << '\n' << ref;
    std::printf("proved %ld lit %ld shownofproved %.4f%% false %ld reference %ld\n", proved, lit,
                proved ? 100.0 * shown / proved : 100.0, wrong, proved + lit - shown);
    return out ? 0 : 1;
  }
  if (argc >= 4 && std::strcmp(argv[1], "count") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    int width = 0, height = 0;
    in >> width >> height;
    in.get();
    std::string ref{std::istreambuf_iterator<char>(in), {}};
    long all = 0;
    for (char c : ref) all += c;
    for (int i = 3; i < argc; ++i) {
      image p;
      if (!readpicture(argv[i], p) || p.lit.size() != ref.size()) return usage();
      long shown = 0, outside = 0;
      for (size_t j = 0; j < ref.size(); ++j) {
        shown += p.lit[j] && ref[j];
        outside += p.lit[j] && !ref[j];
      }
      std::printf("%.4f %ld\n", all ? 100.0 * shown / all : 100.0, outside);
    }
    return 0;
  }
  return usage();
}
