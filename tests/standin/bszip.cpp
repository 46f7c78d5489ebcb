// A stand-in for the outside ZIP library, over libzip: the eleven functions the
// program's wrappers call, enough to zip a list of files and extract an archive.
// Built as a shared object for the tests only.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// The archive path and the queued pairs of file on disk and name inside the archive. zCreateNewZip
// and zOrderFile fill them, and zCompressFiles consumes them.
std::string g_archive;
std::vector<std::pair<std::string, std::string>> g_order;
// The archive open for reading; there is at most one at a time.
zip_t* g_open = nullptr;
// g_error holds the last failure text. g_name backs the pointer zGetFileName returns, which stays
// valid until the next call.
std::string g_error, g_name;

// Stores the reason and returns it. Text-returning functions give "" on success and this pointer
// on failure.
const char* fail(const std::string& why)
{
    g_error = why;
    return g_error.c_str();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) const char* zCreateNewZip(const char* archive)
{
    g_archive = archive ? archive : "";
    // Starts a new list; files queued earlier are dropped.
    g_order.clear();
    return "";
}

__attribute__((visibility("default"))) const char* zOrderFile(const char* file, const char* stored, int)
{
    // Null arguments are queued as empty strings.
    g_order.emplace_back(file ? file : "", stored ? stored : "");
    return "";
}

__attribute__((visibility("default"))) const char* zCompressFiles(const char*, const char*, int, int, int, const char*, int)
{
    int err = 0;
    // libzip applies changes only at zip_close, so the discard paths below leave no new archive.
    zip_t* z = zip_open(g_archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return fail("cannot create the archive");
    for (const auto& [file, stored] : g_order) {
        zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
        // With ZIP_FL_OVERWRITE, a stored name queued twice keeps the later file. When the add
        // fails, the source has not been taken, so it is freed here. The queue is kept for a
        // retry.
        if (!src || zip_file_add(z, stored.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return fail("cannot add " + file);
        }
    }
    if (zip_close(z) < 0) {
        zip_discard(z);
        return fail("cannot write the archive");
    }
    // The queue is cleared only after a successful write.
    g_order.clear();
    return "";
}

__attribute__((visibility("default"))) int zOpenZipFile(const char* archive)
{
    int err = 0;
    // Opening another archive drops the previous one.
    if (g_open)
        zip_discard(g_open);
    g_open = zip_open(archive, ZIP_RDONLY, &err);
    return g_open ? 0 : -1;
}

__attribute__((visibility("default"))) int zGetTotalFiles()
{
    return g_open ? static_cast<int>(zip_get_num_entries(g_open, 0)) : 0;
}

__attribute__((visibility("default"))) const char* zGetFileName(int index)
{
    const char* n = g_open ? zip_get_name(g_open, static_cast<zip_uint64_t>(index), 0) : nullptr;
    g_name = n ? n : "";
    return g_name.c_str();
}

__attribute__((visibility("default"))) int zGetFileSize(int index)
{
    zip_stat_t st;
    if (!g_open || zip_stat_index(g_open, static_cast<zip_uint64_t>(index), 0, &st) < 0)
        return -1;
    // st.size is the uncompressed size, narrowed to int.
    return static_cast<int>(st.size);
}

// Writes every entry below folder, making parent folders as needed; the trailing parameters are
// ignored. Entries that cannot be named or opened are skipped, and the count is of entries opened.
__attribute__((visibility("default"))) int zExtractAll(const char* folder, const char*, int, int, int, int, int)
{
    if (!g_open)
        return -1;
    const zip_int64_t n = zip_get_num_entries(g_open, 0);
    int done = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(g_open, static_cast<zip_uint64_t>(i), 0);
        if (!name)
            continue;
        const std::filesystem::path target = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(target.parent_path());
        zip_file_t* f = zip_fopen_index(g_open, static_cast<zip_uint64_t>(i), 0);
        if (!f)
            continue;
        std::FILE* out = std::fopen(target.c_str(), "wb");
        char buf[8192];
        zip_int64_t got;
        while (out && (got = zip_fread(f, buf, sizeof buf)) > 0)
            std::fwrite(buf, 1, static_cast<size_t>(got), out);
        if (out)
            std::fclose(out);
        zip_fclose(f);
        ++done;
    }
    return done;
}

__attribute__((visibility("default"))) int zCloseZipFile()
{
    if (g_open)
        zip_discard(g_open);
    g_open = nullptr;
    return 0;
}

// Later successes do not clear it.
__attribute__((visibility("default"))) const char* zGetLastErrorAsText() { return g_error.c_str(); }

// Always empty.
__attribute__((visibility("default"))) const char* zGetLastOperResult(int) { return ""; }

} // extern "C"
