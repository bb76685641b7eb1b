// Bundle writing on libzip, into memory first so a failed pack leaves no half file.
#include "engine/bundle/BundleWriter.h"

#include "engine/bundle/Bundle.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine::bundle {

namespace {

// 2000-01-01 00:00 UTC: a fixed timestamp keeps the archive's bytes reproducible.
constexpr time_t kEntryTime = 946684800;

// Takes the text after the last dot in lower case, so "ui/A.PNG" gives "png" and is stored, while
// "A.wav" or a name without a dot is deflated.
bool storedAsIs(std::string_view entryName) {
    const std::size_t dot = entryName.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(entryName.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "ogg";
}

// Returns false whatever happens, so a caller can report and fail in one statement; with a null
// error the text is dropped.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Reads back what zip_close wrote into the buffer source.
bool readSource(zip_source_t* source, std::string& out, std::string* error) {
    // The size comes from seeking to the end and asking for the position; the second seek goes
    // back so that the read starts at the first byte.
    if (zip_source_open(source) < 0) return fail(error, zip_error_strerror(zip_source_error(source)));
    bool ok = zip_source_seek(source, 0, SEEK_END) == 0;
    // A failed seek gives -1 here, which the next check turns into a failure before out could be
    // resized to a bogus length.
    const zip_int64_t size = ok ? zip_source_tell(source) : -1;
    ok = size >= 0 && zip_source_seek(source, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        // A short read counts as a failure too, since a cut archive is of no use.
        ok = zip_source_read(source, out.data(), out.size()) == size;
    }
    if (!ok)
        fail(error, std::string("cannot read the packed archive: ") + zip_error_strerror(zip_source_error(source)));
    zip_source_close(source);
    return ok;
}

} // namespace

// Works on its own copy of the list, which it sorts: that fixes the entry order whatever order the
// files came in, and it puts equal names side by side. Names are checked before libzip is touched,
// so a refusal there has nothing to release.
std::string packBundle(std::vector<BundleFile> files, std::string* error) {
    std::sort(files.begin(), files.end(),
              [](const BundleFile& a, const BundleFile& b) { return a.entryName < b.entryName; });
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i].entryName;
        // A trailing slash marks a folder in a zip, and these entries carry contents. back() is
        // reached only for a name that passed the first test, so it is not empty.
        if (!isSafeEntryName(name) || name.back() == '/') {
            fail(error, "unsafe entry name: " + name);
            return {};
        }
        // After the sort a repeated name sits right behind its twin, so one look back finds it.
        // The comparison is exact: "a.png" and "A.png" are two entries.
        if (i > 0 && files[i - 1].entryName == name) {
            fail(error, "entry name given twice: " + name);
            return {};
        }
    }
    // The end record alone makes a valid archive: 4 signature bytes and 18 zero bytes, 22 in all.
    // libzip is not asked because by default it writes no archive when there are no entries.
    if (files.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0'); // an empty archive

    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    zip_t* archive = target ? zip_open_from_source(target, ZIP_TRUNCATE, &zerror) : nullptr;
    if (!archive) {
        fail(error, std::string("cannot start an archive: ") + zip_error_strerror(&zerror));
        // The archive takes over the source only when opening succeeds, so after a failed open it
        // is still ours to free.
        if (target) zip_source_free(target);
        zip_error_fini(&zerror);
        return {};
    }
    zip_error_fini(&zerror);
    // This takes a second reference. Closing or discarding the archive drops the archive's own,
    // and every path below must drop this one with zip_source_free.
    zip_source_keep(target); // outlives zip_close so the bytes can be read back

    bool ok = true;
    for (const BundleFile& file : files) {
        // The last argument 0 leaves the bytes with us: libzip neither copies nor frees them, so
        // files must stay alive and unchanged until zip_close has read them.
        zip_source_t* data = zip_source_buffer(archive, file.bytes.data(), file.bytes.size(), 0);
        const zip_int64_t at = data ? zip_file_add(archive, file.entryName.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0) {
            // Once added, the source belongs to the archive; only one that was refused is freed
            // here.
            if (data) zip_source_free(data);
            ok = fail(error, "cannot add " + file.entryName + ": " + zip_strerror(archive));
            break;
        }
        const auto index = static_cast<zip_uint64_t>(at);
        if (zip_set_file_compression(archive, index, storedAsIs(file.entryName) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) <
                0 ||
            zip_file_set_mtime(archive, index, kEntryTime, 0) < 0) {
            ok = fail(error, "cannot set up " + file.entryName + ": " + zip_strerror(archive));
            break;
        }
    }
    if (!ok) {
        // Drops the archive and the entries added so far without writing anything; the kept
        // reference to target goes separately.
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }
    // The entries are read and compressed only now. After a failure the archive is still open,
    // which is why it has to be discarded.
    if (zip_close(archive) < 0) {
        fail(error, std::string("cannot write the archive: ") + zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(target);
        return {};
    }
    std::string out;
    // An empty string is the caller's sign of failure, so a partly filled buffer must not get out.
    if (!readSource(target, out, error)) out.clear();
    zip_source_free(target);
    return out;
}

bool collectBundleFiles(const std::vector<std::filesystem::path>& inputs, std::vector<BundleFile>& out,
                        std::string* error, const std::filesystem::path& skip) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Both sides are brought to canonical form, so "a/../pack.zip" and "pack.zip" match as one
    // file. The weak form also accepts an output that does not exist yet.
    const fs::path skipped = skip.empty() ? fs::path() : fs::weakly_canonical(skip, ec);

    auto add = [&](const fs::path& file, std::string entryName) {
        // Leaving the file out counts as success. Without this, packing a folder that holds the
        // output would put the previous archive into the new one.
        if (!skipped.empty() && fs::weakly_canonical(file, ec) == skipped) return true;
        std::ifstream in(file, std::ios::binary);
        if (!in) return fail(error, file.string() + ": cannot read");
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return fail(error, file.string() + ": cannot read");
        out.push_back({std::move(entryName), std::move(bytes)});
        return true;
    };

    for (const fs::path& input : inputs) {
        if (fs::is_directory(input, ec)) {
            fs::recursive_directory_iterator it(input, ec), end;
            if (ec) return fail(error, input.string() + ": " + ec.message());
            for (; it != end; it.increment(ec)) {
                if (ec) return fail(error, input.string() + ": " + ec.message());
                if (!it->is_regular_file(ec)) continue;
                // The input folder's own name is left out: input "assets" with file
                // "assets/ui/A.png" gives "ui/A.png". Two input folders with the same relative
                // path therefore collide, and packBundle refuses them.
                if (!add(it->path(), it->path().lexically_relative(input).generic_string())) return false;
            }
            // A failed increment turns the iterator into the end one, so the loop stops as if it
            // were done. This check keeps a half-read folder from passing as complete.
            if (ec) return fail(error, input.string() + ": " + ec.message());
        } else if (fs::is_regular_file(input, ec)) {
            if (!add(input, input.filename().string())) return false;
        } else {
            return fail(error, input.string() + ": no such file or folder");
        }
    }
    return true;
}

bool packBundleFile(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs,
                    std::string* error) {
    std::vector<BundleFile> files;
    if (!collectBundleFiles(inputs, files, error, output)) return false;
    // Stops before packBundle, which would answer an empty list with a valid empty archive.
    if (files.empty()) return fail(error, "nothing to pack");
    const std::string archive = packBundle(std::move(files), error);
    if (archive.empty()) return false;

    std::filesystem::path partial = output;
    // Appends to the file name, so "pack.zip" becomes "pack.zip.part" in the same folder, and the
    // rename need not cross file systems.
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
        // Pushes buffered bytes out so that a full disk shows in the test below; the block's end
        // then closes the stream before the rename.
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return fail(error, output.string() + ": cannot write");
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, output, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return fail(error, output.string() + ": " + ec.message());
    }
    return true;
}

} // namespace engine::bundle
