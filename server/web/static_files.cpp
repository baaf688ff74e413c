#include "server/web/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/text.h"
#include "server/core/log_text.h"
#include "server/net/error_response.h"

namespace server {
namespace {

// Deeper than any build's folders; longer paths are not looked up at all.
constexpr std::size_t kMostNames = 16;

struct Extension {
    std::string_view suffix, type;
};
// What a browser needs to know of each kind of file a build holds: the module compiles while it
// streams in only as application/wasm.
constexpr Extension kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".png", "image/png"},
    {".json", "application/json"},
    {".css", "text/css; charset=utf-8"},
    {".ico", "image/x-icon"},
    {".svg", "image/svg+xml"},
    {".webm", "video/webm"},
    {".txt", "text/plain; charset=utf-8"},
    {".webmanifest", "application/manifest+json"},
};

std::string ContentType(const std::string& name) {
    for (const Extension& e : kTypes)
        if (name.size() > e.suffix.size() &&
            name.compare(name.size() - e.suffix.size(), e.suffix.size(), e.suffix) == 0)
            return std::string(e.type);
    return "application/octet-stream";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A name between slashes, decoded; nullopt for a broken escape or a character no file of the game has
// in its name (a slash or backslash, however encoded, a control character).
std::optional<std::string> DecodeName(std::string_view raw) {
    std::string name;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size()) return std::nullopt;
            int high = HexDigit(raw[i + 1]), low = HexDigit(raw[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        name += c;
    }
    // Hidden files (".git", ".env") and the folder's own "." and ".." are never served.
    if (name.empty() || name.front() == '.') return std::nullopt;
    return name;
}

HttpResponse NotFound() {
    return ErrorResponse({Code::NotFound, "Not Found"});
}

std::string ETag(const struct stat& info) {
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(info.st_ino),
                  static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1'000'000'000ULL +
                      static_cast<unsigned long long>(info.st_mtim.tv_nsec));
    return tag;
}

// If-None-Match names the tag, alone or in a list, weak or strong, or "*".
bool Matches(const std::string& ifNoneMatch, const std::string& tag) {
    if (ifNoneMatch.empty()) return false;
    if (ifNoneMatch.find('*') != std::string::npos) return true;
    return ifNoneMatch.find(tag) != std::string::npos;
}

void ReadAll(int file, std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::pread(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    // A file cut short while it was read is sent as far as it went; its next version has its own tag.
    bytes.resize(done);
}

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }

  private:
    int fd_;
};

// Accept-Encoding names gzip with a weight above 0 (or none).
bool AcceptsGzip(const std::string& acceptEncoding) {
    std::istringstream in(acceptEncoding);
    for (std::string item; std::getline(in, item, ',');) {
        size_t semicolon = item.find(';');
        if (engine::ToLowerInvariant(engine::Trim(item.substr(0, semicolon))) != "gzip") continue;
        if (semicolon == std::string::npos) return true;
        std::string weight = engine::Trim(item.substr(semicolon + 1));
        return weight.rfind("q=", 0) != 0 || weight.find_first_not_of("0.", 2) != std::string::npos;
    }
    return false;
}

std::int64_t Modified(const struct stat& info) {
    return info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

}  // namespace

struct StaticFiles::Found {
    FileHandle file;
    struct stat info;
};

std::optional<std::vector<std::string>> StaticPathNames(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    if (path == "/") return std::vector<std::string>{"index.html"};
    std::vector<std::string> names;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        auto name = DecodeName(std::string_view(path).substr(start, end - start));
        if (!name || names.size() == kMostNames) return std::nullopt;
        names.push_back(std::move(*name));
        start = end + 1;
    }
    return names;
}

StaticFiles::StaticFiles(const std::filesystem::path& folder, std::size_t fileLimit)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), fileLimit_(fileLimit) {
    if (folder_ < 0)
        throw std::runtime_error("cannot open the web folder " + folder.string() + ": " +
                                 std::strerror(errno));
}

StaticFiles::~StaticFiles() {
    ::close(folder_);
}

// Opens name by name below the folder, following no link: a link anywhere on the way, or a name that
// is not a folder before the last, ends the walk. O_NONBLOCK keeps a pipe in the folder from holding
// the thread; what is not a regular file is turned away after opening.
int StaticFiles::Open(const std::vector<std::string>& names) const {
    int at = folder_;
    for (size_t i = 0; i < names.size(); ++i) {
        bool last = i + 1 == names.size();
        int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (last ? O_NONBLOCK : O_DIRECTORY);
        int next = ::openat(at, names[i].c_str(), flags);
        if (at != folder_) ::close(at);
        if (next < 0) return -1;
        at = next;
    }
    return at;
}

std::shared_ptr<const std::string> StaticFiles::Contents(const std::string& key, int file,
                                                         const Version& version) {
    {
        std::lock_guard guard(lock_);
        auto found = held_.find(key);
        if (found != held_.end() && found->second.version == version)
            if (auto bytes = found->second.bytes.lock()) return bytes;
    }
    auto bytes = std::make_shared<std::string>(version.size, '\0');
    ReadAll(file, *bytes);
    std::shared_ptr<const std::string> shared = std::move(bytes);
    std::lock_guard guard(lock_);
    held_[key] = {version, shared};
    return shared;
}

std::optional<StaticFiles::Found> StaticFiles::Find(const std::vector<std::string>& names) {
    Found found{FileHandle(Open(names)), {}};
    int file = found.file.Get();
    if (file < 0 || ::fstat(file, &found.info) != 0 || !S_ISREG(found.info.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(found.info.st_size) > fileLimit_) {
        std::string path;
        for (const std::string& name : names) path += "/" + name;
        tooLarge_.Report("web file " + LogText(path) + " is larger than web_file_limit");
        return std::nullopt;
    }
    return found;
}

HttpResponse StaticFiles::Serve(const HttpRequest& request) {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse refusal = ErrorResponse({Code::NotFound, "Method Not Allowed"});
        refusal.status = 405;
        refusal.headers.emplace_back("Allow", "GET, HEAD");
        return refusal;
    }
    auto names = StaticPathNames(request.path);
    if (!names) return NotFound();
    auto found = Find(*names);
    if (!found) return NotFound();
    HttpResponse answer{200, "", ContentType(names->back())};
    // The build's gzip copy beside a file goes to a browser that takes gzip, unless it is older than
    // the file (left from an earlier build).
    if (AcceptsGzip(request.acceptEncoding)) {
        std::vector<std::string> zipped = *names;
        zipped.back() += ".gz";
        if (auto copy = Find(zipped); copy && Modified(copy->info) >= Modified(found->info)) {
            found = std::move(copy);
            names = std::move(zipped);
            answer.headers.emplace_back("Content-Encoding", "gzip");
        }
    }
    std::string tag = ETag(found->info);
    answer.headers.insert(answer.headers.end(), {{"ETag", tag},
                                                 {"Cache-Control", "no-cache"},
                                                 {"Vary", "Accept-Encoding"},
                                                 {"X-Content-Type-Options", "nosniff"}});
    if (Matches(request.ifNoneMatch, tag)) {
        answer.status = 304;
        answer.contentType.clear();
        return answer;
    }
    const struct stat& info = found->info;
    Version version{info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size), Modified(info)};
    std::string key;
    for (const std::string& name : *names) key += "/" + name;
    answer.sharedBody = Contents(key, found->file.Get(), version);
    return answer;
}

}  // namespace server
