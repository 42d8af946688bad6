/*
 * Lists what the machines have put in a sync folder, and makes and labels this store's own
 * subfolder there. ListSyncFolder sorts names into replica folders with their change file numbers,
 * and notes the rest as skipped with a reason. MakeOwnFolder writes the machine name that
 * ReadMachineName reads back, and both keep to the same size limit. Links are not followed at the
 * final part of the paths opened here.
 */
#include "sync/folder.h"

#include "sync/change_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::sync {

namespace {

constexpr const char* kMachineFile = "machine";
constexpr std::size_t kMaxMachineBytes = 255;

std::string Quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

Status SystemError(const std::string& doing, const std::filesystem::path& path, int error)
{
    return Status::Error(doing + " " + Quoted(path) + ": " + std::strerror(error));
}

// The names of a folder, without . and ..; refuses a folder of too many.
Result<std::vector<std::string>> Names(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return SystemError("cannot read the folder", folder, errno);
    // On success the stream owns the descriptor, and closedir closes both; only a failure here
    // needs its own close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return SystemError("cannot read the folder", folder, error);
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must start at 0.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Tested before adding, so a folder with exactly the limit passes and one more name
        // refuses it whole. The two dot entries do not count.
        if (names.size() == kMaxNamesInFolder) {
            ::closedir(dir);
            return Status::Error(Quoted(folder) + " holds more than " + std::to_string(kMaxNamesInFolder) + " names");
        }
        names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        return SystemError("cannot read the folder", folder, error);
    // readdir gives no fixed order; sorting makes the listing the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

enum class Kind { Folder, File, Other, Missing };

// lstat looks at the name itself, so a symbolic link counts as Other even when it points to a
// folder. Missing stands for any failure of lstat, not just an absent name.
Kind KindOf(const std::filesystem::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return Kind::Missing;
    if (S_ISDIR(info.st_mode))
        return Kind::Folder;
    if (S_ISREG(info.st_mode))
        return Kind::File;
    return Kind::Other;
}

void Skip(FolderListing& listing, std::filesystem::path path, std::string why)
{
    // Past the limit names are only counted, so a folder full of stray files cannot grow the list
    // without bound.
    if (listing.skipped.size() < kMaxSkippedNames) {
        listing.skipped.push_back({std::move(path), std::move(why)});
    } else {
        ++listing.more_skipped;
    }
}

bool IsShowableText(std::string_view text)
{
    // UTF-8 without control characters.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence. 0 marks a byte that cannot start one: a
        // continuation byte, 0x80 to 0xBF, or anything from 0xF8 up.
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size())
            return false;
        if (length == 1 && (byte < 0x20 || byte == 0x7F))
            return false;
        // The mask leaves the lead byte's payload bits: 0x1F for length 2, 0x0F for 3 and 0x07 for
        // 4. For C3 A9 that gives 3, then 3 << 6 | 0x29 = 0xE9.
        std::uint32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses longer encodings than needed, surrogates and points past Unicode's end. C0 AF,
        // for example, decodes to 0x2F, below the 0x80 that two bytes must reach.
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        // These are the second set of control characters, which take two bytes in UTF-8 and so
        // slip past the single-byte test above.
        if (point >= 0x80 && point < 0xA0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace

Result<FolderListing> ListSyncFolder(const std::filesystem::path& folder)
{
    Result<std::vector<std::string>> names = Names(folder);
    if (!names)
        return names.status();
    FolderListing listing;
    for (const std::string& name : *names) {
        if (name.front() == '.')
            continue;  // the sync tools' own
        const std::filesystem::path path = folder / name;
        const std::optional<ReplicaId> replica = ParseReplicaText(name);
        if (!replica) {
            Skip(listing, path, "not a machine's folder");
            continue;
        }
        if (KindOf(path) != Kind::Folder) {
            Skip(listing, path, "not a folder");
            continue;
        }
        // A subfolder that cannot be read is skipped with its reason and the others are still
        // listed; only a failure on the sync folder itself fails the call.
        Result<std::vector<std::string>> inside = Names(path);
        if (!inside) {
            Skip(listing, path, inside.message());
            continue;
        }
        ReplicaFolder replica_folder{*replica, path, {}};
        for (const std::string& file : *inside) {
            if (file.front() == '.' || file == kMachineFile)
                continue;
            if (const std::optional<std::uint64_t> number = ParseChangeFileName(file)) {
                replica_folder.files.push_back(*number);
            } else if (file.find(".sync-conflict-") != std::string::npos) {
                Skip(listing, path / file, "a conflict copy the file sync made; only the machine's own file is read");
            } else {
                Skip(listing, path / file, "not a change file");
            }
        }
        // Ascending numbers, with any gaps left as they are.
        std::sort(replica_folder.files.begin(), replica_folder.files.end());
        listing.replicas.push_back(std::move(replica_folder));
    }
    return listing;
}

std::optional<std::string> ReadMachineName(const std::filesystem::path& replica_folder)
{
    const std::filesystem::path file = replica_folder / kMachineFile;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    // One byte more than the limit, so a file that is too long shows itself by filling the buffer
    // and is refused rather than cut.
    std::string text(kMaxMachineBytes + 1, '\0');
    ssize_t count = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        count = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (count <= 0 || static_cast<std::size_t>(count) > kMaxMachineBytes)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(count));
    if (text.back() == '\n')
        text.pop_back();
    if (text.empty() || !IsShowableText(text))
        return std::nullopt;
    return text;
}

Result<std::filesystem::path> MakeOwnFolder(const std::filesystem::path& folder, const ReplicaId& replica,
                                            const std::string& machine)
{
    const std::filesystem::path own = folder / ReplicaText(replica);
    // A folder that is there already is accepted at this point; the checks below then decide
    // whether it can be used.
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return SystemError("cannot create the folder", own, errno);
    struct stat info {};
    // lstat rather than stat, so a link under this name is refused instead of being followed to
    // some other folder.
    if (::lstat(own.c_str(), &info) != 0)
        return SystemError("cannot reach the folder", own, errno);
    if (!S_ISDIR(info.st_mode))
        return Status::Error(Quoted(own) + " is not a folder");
    if (info.st_uid != ::geteuid())
        return Status::Error(Quoted(own) + " belongs to another user");
    if ((info.st_mode & 0777) != 0700 && ::chmod(own.c_str(), 0700) != 0) {
        return SystemError("cannot make the folder private", own, errno);
    }
    const std::filesystem::path part = own / ".machine.tmp";
    ::unlink(part.c_str());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return SystemError("cannot create", part, errno);
    // One byte is kept for the newline: at most 254 of the name plus 1 makes the 255 that
    // ReadMachineName accepts.
    std::size_t length = std::min(machine.size(), kMaxMachineBytes - 1);
    // machine[length] is the first byte dropped. While it is a continuation byte the cut lies
    // inside a character and moves back: with 253 ASCII letters and one two-byte letter, 254
    // becomes 253.
    while (length > 0 && length < machine.size() && (static_cast<unsigned char>(machine[length]) & 0xC0) == 0x80) {
        --length;  // never half a character
    }
    const std::string text = machine.substr(0, length) + "\n";
    int error = 0;
    // A short write counts as a failure too; it need not set errno, so EIO stands in when errno is
    // 0.
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        error = errno ? errno : EIO;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Unlike the hard link used for change files, rename replaces the name already there, so the
    // label can be rewritten on a later call. It comes after the flush, so readers find the old
    // text or the whole new one.
    if (error == 0 && ::rename(part.c_str(), (own / kMachineFile).c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(part.c_str());
        return SystemError("cannot write", own / kMachineFile, error);
    }
    return own;
}

}  // namespace vantorel::sync
