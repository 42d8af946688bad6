#include "store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace vantorel::detail {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

Status SystemError(std::string_view doing, const std::filesystem::path& path, int error) {
    return Status::Error(std::string(doing) + " " + Quoted(path) + ": " + std::strerror(error));
}

// Creates each missing folder on the way to `folder`, private to the user.
Status MakeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return SystemError("cannot create the folder", partial, errno);
    }
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) return SystemError("cannot reach the folder", folder, errno);
    if (!S_ISDIR(info.st_mode)) return Status::Error(Quoted(folder) + " is not a folder");
    return Status::Ok();
}

// Creates the file, private to the user, unless it exists.
Status MakeFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Status::Ok();
    }
    if (errno == EEXIST) return Status::Ok();
    return SystemError("cannot create the store", file, errno);
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// The first 100 bytes of an SQLite file: a fixed text, then among others
// user_version at offset 60 and application_id at offset 68, big-endian.
constexpr std::size_t kHeaderSize = 100;
constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
constexpr std::size_t kUserVersionOffset = 60;
constexpr std::size_t kApplicationIdOffset = 68;

Result<StoreFileState> InspectHeader(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SystemError("cannot read the store", file, errno);
    struct stat info{};
    const bool stated = ::fstat(fd, &info) == 0;
    const int stat_error = errno;
    std::array<std::uint8_t, kHeaderSize> header{};
    ssize_t got = 0;
    if (stated && S_ISREG(info.st_mode)) {
        got = ::pread(fd, header.data(), header.size(), 0);
    }
    const int read_error = errno;
    ::close(fd);

    if (!stated) return SystemError("cannot read the store", file, stat_error);
    if (!S_ISREG(info.st_mode)) return Refusal(file, "it is not a regular file");
    if (got < 0) return SystemError("cannot read the store", file, read_error);
    if (info.st_size == 0) return StoreFileState::New;
    if (static_cast<std::size_t>(got) < kHeaderSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
        return Refusal(file, "it is not a Vantorel store (not an SQLite database)");
    }
    if (BigEndian32(header.data() + kApplicationIdOffset) != kApplicationId) {
        return Refusal(file, "it is not a Vantorel store (an SQLite database of another program)");
    }
    const std::uint32_t version = BigEndian32(header.data() + kUserVersionOffset);
    if (version > kFormatVersion) {
        return Refusal(file, "it was written by a newer Vantorel (store format " + std::to_string(version) +
                                 "; this program reads format " + std::to_string(kFormatVersion) + ")");
    }
    if (version < kFormatVersion) {
        return Refusal(file, "its store format " + std::to_string(version) + " is unknown");
    }
    return StoreFileState::Existing;
}

}  // namespace

Status Refusal(const std::filesystem::path& file, std::string_view why) {
    return Status::Error("cannot open the store " + Quoted(file) + ": " + std::string(why) +
                         "; the file was left unchanged");
}

Result<StoreFileState> PrepareStoreFile(const std::filesystem::path& file) {
    if (file.empty()) return Status::Error("no store file was given");
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) return Status::Error("cannot find the store " + Quoted(file) + ": " + error.message());
    Status folders = MakeFolders(absolute.parent_path());
    if (!folders) return folders;
    Status made = MakeFile(file);
    if (!made) return made;
    return InspectHeader(file);
}

}  // namespace vantorel::detail
