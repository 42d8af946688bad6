#include "store/store_file.h"

#include "store/object_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

namespace vantorel::detail {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

Status SystemError(std::string_view doing, const std::filesystem::path& path, int error) {
    return Status::Error(std::string(doing) + " " + Quoted(path) + ": " + std::strerror(error));
}

// The side files SQLite keeps beside a store, and ours naming the lock's holder.
constexpr std::array<const char*, 4> kSideFiles = {"-wal", "-shm", "-journal", "-lock"};
std::filesystem::path SideFile(const std::filesystem::path& file, const char* suffix) {
    return std::filesystem::path(file.string() + suffix);
}

// The lock's byte: far past the bytes SQLite locks (from 1 GiB on), and past
// any size a store reaches, so it never stands in anyone's way but ours.
constexpr off_t kLockByte = off_t{1} << 62;

// Creates each missing folder on the way to `folder`, private to the user.
Status MakeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        return SystemError("cannot create the folder", partial, errno);
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return SystemError("cannot reach the folder", folder, errno);
    if (!S_ISDIR(info.st_mode)) return Status::Error(Quoted(folder) + " is not a folder");
    return Status::Ok();
}

std::string Octal(mode_t mode) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, mode & 07777, 8).ptr;
    return "0" + std::string(digits, end);
}

// Whoever may write to the store's folder may plant a log that SQLite would
// replay into the store, or swap the file: the folder must be the user's
// alone, as a careful tool wants a key's folder.
Status CheckFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return SystemError("cannot reach the folder", folder, errno);
    const char* why = nullptr;
    if (info.st_uid != ::geteuid()) {
        why = "belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "can be written by other users";
    }
    if (why == nullptr) return Status::Ok();
    return Refusal(file, "its folder " + Quoted(folder) + " " + why + " (mode " + Octal(info.st_mode) +
                             "), who could change the store behind your back; make the folder yours alone "
                             "(chmod go-w), or accept it with --accept-shared-folder");
}

// Makes an existing side file private; a missing one is fine, one that is
// not a regular file is refused.
Status MakePrivate(const std::filesystem::path& store, const std::filesystem::path& side) {
    struct stat info {};
    if (::lstat(side.c_str(), &info) != 0) {
        return errno == ENOENT ? Status::Ok() : SystemError("cannot reach", side, errno);
    }
    if (!S_ISREG(info.st_mode)) return Refusal(store, Quoted(side) + " beside it is not a regular file");
    if ((info.st_mode & 077) == 0) return Status::Ok();
    if (::chmod(side.c_str(), 0600) == 0 || errno == EROFS) return Status::Ok();
    return SystemError("cannot make private", side, errno);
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

Result<StoreFileState> InspectHeader(int fd, const std::filesystem::path& file, const struct stat& info) {
    if (info.st_size == 0) return StoreFileState::New;
    std::array<std::uint8_t, kHeaderSize> header{};
    const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
    if (got < 0) return SystemError("cannot read the store", file, errno);
    if (static_cast<std::size_t>(got) < kHeaderSize || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
        return Refusal(file, "it is not a Vantorel store (not an SQLite database)");
    }
    if (BigEndian32(header.data() + kApplicationIdOffset) != kApplicationId) {
        return Refusal(file, "it is not a Vantorel store (an SQLite database of another program)");
    }
    const std::uint32_t version = BigEndian32(header.data() + kUserVersionOffset);
    if (version > kStoreFormat) {
        return Refusal(file, "it was written by a newer Vantorel (store format " + std::to_string(version) +
                                 "; this program reads formats up to " + std::to_string(kStoreFormat) + ")");
    }
    if (version < kOldestStoreFormat) {
        return Refusal(file, "its store format " + std::to_string(version) + " is unknown");
    }
    return StoreFileState::Existing;
}

// What FILE-lock says of the copy that holds the lock: " (process PID on
// HOST)", or nothing when it cannot be read. Its text is another process's,
// so it is bounded and only digits and plain host-name characters are kept.
std::string Holder(const std::filesystem::path& file) {
    const std::filesystem::path side = SideFile(file, "-lock");
    const int fd = ::open(side.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return {};
    const std::string_view line(text, static_cast<std::size_t>(got));
    const std::size_t space = line.find(' ');
    const std::string_view pid = line.substr(0, space);
    std::string_view host = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    host = host.substr(0, host.find('\n'));
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    };
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos || pid.size() > 10) return {};
    for (char c : host) {
        if (!plain(c)) return {};
    }
    return host.empty() ? " (process " + std::string(pid) + ")"
                        : " (process " + std::string(pid) + " on " + std::string(host) + ")";
}

// Tells who holds the lock. A file system that cannot keep the note (read
// only, full) leaves it out; the lock does not depend on it.
bool WriteHolder(const std::filesystem::path& file) {
    const std::filesystem::path side = SideFile(file, "-lock");
    const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    const std::string text = std::to_string(::getpid()) + " " + host + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) ::unlink(side.c_str());
    return written;
}

Status TakeLock(int fd, bool writable, const std::filesystem::path& file) {
    struct flock lock {};
    // A store that can only be read is held for reading: other readers may
    // join, a writer may not.
    lock.l_type = writable ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockByte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return Status::Ok();
    if (errno == EAGAIN || errno == EACCES) {
        return Refusal(file, "it is in use by another copy of Vantorel" + Holder(file) +
                                 "; only one copy may work on a store at a time");
    }
    return SystemError("cannot lock the store", file, errno);
}

}  // namespace

Status Refusal(const std::filesystem::path& file, std::string_view why) {
    return Status::Error("cannot open the store " + Quoted(file) + ": " + std::string(why) +
                         "; the file was left unchanged");
}

StoreFile::StoreFile(StoreFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), holder_written_(std::exchange(other.holder_written_, false)),
      state_(other.state_), read_only_file_system_(other.read_only_file_system_), made_(other.made_),
      resolved_(std::move(other.resolved_)) {}

StoreFile& StoreFile::operator=(StoreFile&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        holder_written_ = std::exchange(other.holder_written_, false);
        state_ = other.state_;
        read_only_file_system_ = other.read_only_file_system_;
        made_ = other.made_;
        resolved_ = std::move(other.resolved_);
    }
    return *this;
}

StoreFile::~StoreFile() { Release(); }

void StoreFile::Release() {
    // The note goes while the lock still stands, so it never names a copy
    // that took the lock after this one.
    if (holder_written_) ::unlink(SideFile(resolved_, "-lock").c_str());
    holder_written_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void StoreFile::RemoveWithSideFiles() {
    ::unlink(resolved_.c_str());
    for (const char* suffix : kSideFiles) ::unlink(SideFile(resolved_, suffix).c_str());
    holder_written_ = false;
    Release();
}

Result<StoreFile> PrepareStoreFile(const std::filesystem::path& file, const StoreFileRules& rules) {
    if (file.empty()) return Status::Error("no store file was given");
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) return Status::Error("cannot find the store " + Quoted(file) + ": " + error.message());

    StoreFile prepared;
    struct stat info {};
    // Nothing but a regular file is opened at all: a FIFO, a socket or a
    // device at the path is refused as it is.
    if (::stat(absolute.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return Refusal(file, "it is not a regular file");
    }
    if (::lstat(absolute.c_str(), &info) != 0) {
        if (errno != ENOENT) return SystemError("cannot reach the store", file, errno);
        if (!rules.create) return Status::Error("there is no store " + Quoted(file));
        if (Status folders = MakeFolders(absolute.parent_path()); !folders) return folders;
        if (!rules.accept_shared_folder) {
            if (Status folder = CheckFolder(file, absolute.parent_path()); !folder) return folder;
        }
        const int made = ::open(absolute.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0) {
            ::close(made);
            prepared.made_ = true;
        } else if (errno != EEXIST) {
            return SystemError("cannot create the store", file, errno);
        }
    }
    prepared.resolved_ = std::filesystem::weakly_canonical(absolute, error);
    if (error) return Status::Error("cannot find the store " + Quoted(file) + ": " + error.message());
    if (!rules.accept_shared_folder) {
        if (Status folder = CheckFolder(file, prepared.resolved_.parent_path()); !folder) return folder;
    }

    // Without blocking: a FIFO at the path would otherwise hold the open
    // until someone writes to it. O_NOCTTY: a terminal stays no one's.
    const char* path = prepared.resolved_.c_str();
    bool writable = true;
    int fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) return SystemError("cannot read the store", file, errno);
    prepared.fd_ = fd;
    if (::fstat(fd, &info) != 0) return SystemError("cannot read the store", file, errno);
    if (!S_ISREG(info.st_mode)) return Refusal(file, "it is not a regular file");
    struct statvfs volume {};
    if (::fstatvfs(fd, &volume) != 0) return SystemError("cannot read the store", file, errno);
    prepared.read_only_file_system_ = (volume.f_flag & ST_RDONLY) != 0;

    Result<StoreFileState> state = InspectHeader(fd, file, info);
    if (!state) return state.status();
    prepared.state_ = *state;

    if (rules.lock) {
        if (Status locked = TakeLock(fd, writable, file); !locked) return locked;
        prepared.holder_written_ = !prepared.read_only_file_system_ && WriteHolder(prepared.resolved_);
    } else {
        // Closing a descriptor on the file later, once SQLite holds its
        // locks, would drop them: a store without the lock keeps none.
        ::close(fd);
        prepared.fd_ = -1;
    }

    if ((info.st_mode & 077) != 0) {
        if (::chmod(path, 0600) != 0 && errno != EROFS) return SystemError("cannot make private", file, errno);
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (Status side = MakePrivate(file, SideFile(prepared.resolved_, suffix)); !side) return side;
    }
    return prepared;
}

}  // namespace vantorel::detail
