/*
 * Replaces a file's whole content through a uniquely named sibling that is synced and then renamed
 * over the target; a failed write, sync or rename removes the sibling and throws.
 */
#include "storage/atomic_write.h"

#include "access/secure_random.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

void writeFileAtomically(const std::filesystem::path& target, std::string_view content, mode_t mode)
{
    std::filesystem::create_directories(target.parent_path());
    const auto temporary = target.string() + "." + secureRandomHex(6) + ".pending";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("Could not write " + target.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < content.size()) {
        const auto n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += std::size_t(n);
    }
    // The umask cuts the mode given to open, so fchmod sets it exactly while the file still has
    // its temporary name.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close and unlink may overwrite errno, so the cause is kept first.
    const int saved = errno;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = ok ? errno : saved;
        ::unlink(temporary.c_str());
        throw std::runtime_error("Could not write " + target.string() + ": " + std::strerror(error));
    }
}
