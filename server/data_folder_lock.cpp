/*
 * Claims a folder through an flock on a file in it, whose content, the holder's pid, serves only
 * the refusal message. The descriptor in `fd_` carries the lock from a successful Take to the
 * destructor.
 */
#include "server/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace server {

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string DataFolderLock::Take(const std::filesystem::path& folder) {
    std::filesystem::path file = folder / "server.lock";
    // No O_TRUNC: the lock is not held yet, and truncating would wipe the holder's pid.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot open " + file.string() + ": " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        ssize_t got = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        std::string holder = got > 0 ? std::string(pid, static_cast<size_t>(got)) : "";
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        return "the data folder " + folder.string() + " is in use by another brakmoor-server" +
               (holder.empty() ? "" : " (pid " + holder + ")");
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, as writing "99" over "12345" would otherwise leave digits of the old pid
    // behind.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // Saved before close, which may change errno.
        std::string why = std::strerror(errno);
        ::close(fd);
        return "cannot write " + file.string() + ": " + why;
    }
    fd_ = fd;
    return "";
}

}  // namespace server
