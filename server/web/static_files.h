#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/core/throttled_warning.h"
#include "server/net/http_transport.h"

namespace server {

// The built web game's files, served from one folder with GET and HEAD. A request reaches only the
// regular files inside the folder: no "..", no symbolic link (inside the folder or out of it), no
// encoded slash, no hidden file and nothing larger than the limit; anything else is not found.
// Every answer carries an ETag and asks the browser to check it before reuse, since a new build keeps
// the files' names.
class StaticFiles {
  public:
    // Throws when the folder cannot be opened.
    StaticFiles(const std::filesystem::path& folder, std::size_t fileLimit);
    ~StaticFiles();
    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;

    HttpResponse Serve(const HttpRequest& request);

  private:
    struct Version {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0;  // nanoseconds
        bool operator==(const Version&) const = default;
    };
    // Each version of a file is read once while any answer still sends it: a crowd fetching the
    // same large file shares one copy.
    struct Held {
        Version version;
        std::weak_ptr<const std::string> bytes;
    };

    struct Found;
    // The open file, or -1 when the path names none below the folder.
    int Open(const std::vector<std::string>& names) const;
    // The regular file the names lead to, within the size limit.
    std::optional<Found> Find(const std::vector<std::string>& names);
    std::shared_ptr<const std::string> Contents(const std::string& key, int file, const Version& version);

    int folder_ = -1;
    std::size_t fileLimit_;
    std::mutex lock_;
    std::map<std::string, Held> held_;
    ThrottledWarning tooLarge_;
};

// The file names of a request path, percent-decoded: "/" is the index page; nullopt when the path
// could reach outside the folder or names a folder, a hidden file or an empty name.
std::optional<std::vector<std::string>> StaticPathNames(const std::string& path);

}  // namespace server
