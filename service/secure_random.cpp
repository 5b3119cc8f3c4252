/*
 * Fills strings from the kernel's random source, raw or as hex with two characters per byte.
 */
#include "secure_random.h"

#include "sha256.h"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

std::string secureRandomBytes(std::size_t count)
{
    std::string out(count, '\0');
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the rest is requested again.
    while (filled < count) {
        const auto got = getrandom(out.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("The secure random source is unavailable.");
        }
        filled += std::size_t(got);
    }
    return out;
}

std::string secureRandomHex(std::size_t count) { return toHex(secureRandomBytes(count)); }
