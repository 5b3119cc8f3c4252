#include "access/secure_random.h"

#include "access/sha256.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

std::string secureRandomBytes(std::size_t count)
{
    std::string out(count, '\0');
    // Never a weaker source in its place: a token or salt that cannot be made is an error.
    if (count > std::size_t(INT_MAX)
        || (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1))
        throw std::runtime_error("The secure random source is unavailable.");
    return out;
}

std::string secureRandomHex(std::size_t count) { return toHex(secureRandomBytes(count)); }
