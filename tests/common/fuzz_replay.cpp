// The replay of a fuzz target without libFuzzer (any compiler, the CI tests):
// replays the corpus files given on the command line (or the folders holding
// them), then runs a bounded number of random and mutated inputs built from
// them, with a fixed seed so that every run is the same.
//   <target>_replay [--runs N] [--seed S] <corpus file or folder>...
// A target's LLVMFuzzerInitialize, when it has one, runs first.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {
void Load(const std::string &path, std::vector<std::string> &out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        DIR *d = opendir(path.c_str());
        if (!d) return;
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.') Load(path + "/" + e->d_name, out);
        closedir(d);
        return;
    }
    std::ifstream f(path, std::ios::binary);
    out.emplace_back((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
}  // namespace

int main(int argc, char **argv) {
    long runs = 200000;
    unsigned seed = 1;
    std::vector<std::string> corpus;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc) runs = atol(argv[++i]);
        else if (!strcmp(argv[i], "--seed") && i + 1 < argc) seed = unsigned(atol(argv[++i]));
        else Load(argv[i], corpus);
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    if (corpus.empty()) {
        fprintf(stderr, "fuzz replay: no corpus input found\n");
        return 2;
    }
    for (const std::string &c : corpus) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(c.data()), c.size());
    std::mt19937 rng(seed);
    const char alphabet[] = "$$dc%%tkvo0123456789,#CV @\r\n:";
    for (long r = 0; r < runs; ++r) {
        std::string s = corpus[rng() % corpus.size()];
        int edits = 1 + int(rng() % 8);
        for (int k = 0; k < edits; ++k) {
            size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 5) {
            case 0: if (!s.empty() && at < s.size()) s[at] = char(rng()); break;
            case 1: s.insert(at, 1, alphabet[rng() % (sizeof(alphabet) - 1)]); break;
            case 2: if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 4); break;
            case 3: s.insert(at, corpus[rng() % corpus.size()]); break;
            case 4: if (at < s.size()) s.resize(at); break;
            }
            if (s.size() > 8192) s.resize(8192);
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(s.data()), s.size());
    }
    printf("fuzz driver: %zu corpus inputs and %ld generated inputs, no fault\n", corpus.size(), runs);
    return 0;
}
