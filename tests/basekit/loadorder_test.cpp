// basekit's load-time objects: built in table order when the library loads and
// destroyed in reverse when the process ends. A child process loads the library,
// reports construction at once and destruction through an observer that writes to
// a pipe while the library's static destructors run.
#include <dlfcn.h>
#include <elf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The pipe's write end. Only the child sets it, and it is global because the observer's signature
// has no room for a context pointer.
int g_pipe = -1;

// Skips construction events, since the child reports those itself in a loop. Uses a raw write, so
// no line waits in a stdio buffer while the process is going down.
void Observer(int order, const char*, int constructed) {
    if (constructed) return;
    char line[32];
    int n = std::snprintf(line, sizeof line, "D%d\n", order);
    (void)!::write(g_pipe, line, static_cast<size_t>(n));
}

// readlink adds no terminator, so its returned length bounds the string. "/a/b/test" gives
// "/a/b/". If the call fails the path is empty, rfind gives npos, npos + 1 wraps to 0 and the
// result is an empty string.
std::string ExeFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

TEST(LoadOrder, TableOrderAtLoadAndReverseAtUnload) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Static destructors of the library run at process exit, so the load and the exit take place
    // in a child while the parent stays alive to collect the report.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        g_pipe = fds[1];
        // dlopen runs the library's static constructors before it returns, so the whole loaded
        // list can be read right after it. RTLD_NOW makes an unresolved function fail here, not at
        // a later call.
        void* lib = ::dlopen((ExeFolder() + "libbasekit.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // _exit skips static destructors and exit handlers copied from the test process. Codes 3
        // and 4 tell a failed load from a missing export.
        if (!lib) _exit(3);
        auto count = reinterpret_cast<int (*)()>(::dlsym(lib, "BasekitLoadedCount"));
        auto at = reinterpret_cast<int (*)(int, const char**)>(::dlsym(lib, "BasekitLoadedAt"));
        auto observe = reinterpret_cast<void (*)(void (*)(int, const char*, int))>(::dlsym(lib, "BasekitSetLoadObserver"));
        if (!count || !at || !observe) _exit(4);
        for (int i = 0; i < count(); ++i) {
            const char* name = nullptr;
            int order = at(i, &name);
            char line[96];
            int n = std::snprintf(line, sizeof line, "C%d %s\n", order, name ? name : "?");
            (void)!::write(g_pipe, line, static_cast<size_t>(n));
        }
        // Set after the loop has written every C line, so the D lines follow them in the pipe.
        observe(&Observer);
        std::exit(0);  // static destructors of the library run now
    }
    ::close(fds[1]);
    // The parent has closed its own write end, otherwise read would never report end of file. It
    // drains the pipe before waitpid, so a child blocked on a full pipe cannot leave both waiting.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash inside a destructor ends the child by a signal and fails here, before any order is
    // compared.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;

    std::vector<int> built, destroyed;
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        if (line[0] == 'C') {
            // For "C11 CSvrVer", atoi starts after the C and stops at the space, giving 11; the
            // name is what follows that space.
            built.push_back(std::atoi(line.c_str() + 1));
            names.push_back(line.substr(line.find(' ') + 1));
        } else if (line[0] == 'D') {
            destroyed.push_back(std::atoi(line.c_str() + 1));
        }
    }
    std::vector<int> expected;
    // Orders count from 1 but the vectors from 0, so names[10] belongs to order 11 and names[33]
    // to order 34.
    for (int i = 1; i <= 34; ++i) expected.push_back(i);
    EXPECT_EQ(built, expected);
    // Fatal, because the lines below index up to names[33].
    ASSERT_EQ(names.size(), 34u);
    EXPECT_EQ(names[0], "CLogWriter");
    EXPECT_EQ(names[10], "CSvrVer");
    EXPECT_EQ(names[25], "CHostCallbacks");
    EXPECT_EQ(names[33], "CUserMapConfig");
    std::vector<int> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(destroyed, reversed);
}

// The dynamic part of a shared library as the loader sees it: the libraries it
// needs and the symbols it imports (undefined in its dynamic symbol table).
struct DynamicPart {
    std::set<std::string> needed;
    std::set<std::string> imported;
};

// Walks the section headers of a 64-bit ELF file. A file that is missing, too short or lacks the
// ELF magic gives two empty sets, which callers detect through needed.empty().
DynamicPart ReadDynamic(const std::string& path) {
    DynamicPart out;
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return out;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    // A header outside the table or the file comes back zeroed; its type is then SHT_NULL, which
    // neither branch of the loop below matches.
    auto section = [&](size_t i) {
        Elf64_Shdr sh{};
        const size_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
        if (i < eh.e_shnum && at + sizeof sh <= file.size()) std::memcpy(&sh, file.data() + at, sizeof sh);
        return sh;
    };
    // Reads up to the next zero byte; c_str() guarantees one at the end of the file's bytes.
    auto text = [&](const Elf64_Shdr& strings, size_t offset) {
        const size_t at = strings.sh_offset + offset;
        return at < file.size() ? std::string(file.c_str() + at) : std::string();
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        // For both section types used here, sh_link is the index of the string table that holds
        // their names.
        const Elf64_Shdr strings = section(sh.sh_link);
        if (sh.sh_type == SHT_DYNAMIC) {
            for (size_t at = sh.sh_offset; at + sizeof(Elf64_Dyn) <= sh.sh_offset + sh.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn d;
                std::memcpy(&d, file.data() + at, sizeof d);
                if (d.d_tag == DT_NEEDED) out.needed.insert(text(strings, d.d_un.d_val));
            }
        } else if (sh.sh_type == SHT_DYNSYM) {
            for (size_t at = sh.sh_offset; at + sizeof(Elf64_Sym) <= sh.sh_offset + sh.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym sym;
                std::memcpy(&sym, file.data() + at, sizeof sym);
                // Entry 0 of a symbol table is undefined and nameless, so the st_name test keeps
                // it out of the imports.
                if (sym.st_shndx == SHN_UNDEF && sym.st_name != 0) out.imported.insert(text(strings, sym.st_name));
            }
        }
    }
    return out;
}

// Outside libraries, streamio, hubwire, basekit, then the plug-ins: each library
// needs only those before it, so the loader starts them in that order.
TEST(LoadOrder, LibrariesNeedOnlyThoseBelowThem) {
    const std::string bin = ExeFolder();
    const DynamicPart streamio = ReadDynamic(bin + "libstreamio.so");
    const DynamicPart hubwire = ReadDynamic(bin + "libhubwire.so");
    const DynamicPart basekit = ReadDynamic(bin + "libbasekit.so");
    const DynamicPart plugin = ReadDynamic(bin + "plugins/alertbase/libalertbase.so");
    // An unreadable library has empty sets, and a check that something is not needed would then
    // pass without proving anything.
    ASSERT_FALSE(basekit.needed.empty()) << "libbasekit.so unreadable";
    ASSERT_FALSE(hubwire.needed.empty()) << "libhubwire.so unreadable";

    EXPECT_TRUE(basekit.needed.count("libhubwire.so"));
    EXPECT_TRUE(basekit.imported.count("HUBWIRE_IsDispatch")) << "the registry's and trees' dispatch flag";
    EXPECT_TRUE(basekit.imported.count("HUBWIRE_GetSession")) << "the web links' session";
    EXPECT_TRUE(hubwire.needed.count("libstreamio.so"));
    EXPECT_FALSE(hubwire.needed.count("libbasekit.so")) << "hubwire stands below basekit";
    EXPECT_FALSE(streamio.needed.count("libhubwire.so"));
    EXPECT_FALSE(streamio.needed.count("libbasekit.so"));
    // The plug-in is optional: without a readable file its set is empty and the check is skipped.
    if (!plugin.needed.empty()) EXPECT_TRUE(plugin.needed.count("libbasekit.so"));
}

}  // namespace
