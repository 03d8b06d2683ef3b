// SPDX-License-Identifier: Apache-2.0
// Writes generated sessions in the command-stream fuzzer's byte format, as its seed corpus:
// `reliability_corpus_writer FOLDER [COUNT]`.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "Ops.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [COUNT]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  const int count = argc > 2 ? std::atoi(argv[2]) : 48;
  std::filesystem::create_directories(folder);
  for (int seed = 1; seed <= count; ++seed) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(seed));
    // Short, middling and long sessions, so that mutation starts from each.
    const std::size_t steps = seed % 3 == 0 ? 60 : seed % 3 == 1 ? 8 : 25;
    const std::vector<std::uint8_t> bytes = test_support::EncodeOps(test_support::RandomOps(rng, steps));
    char name[32];
    std::snprintf(name, sizeof name, "seed-%03d", seed);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
