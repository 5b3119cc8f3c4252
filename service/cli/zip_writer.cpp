/*
 * Builds a ZIP archive in memory. One pass over the entries appends each local header, name and
 * content to `archive` and a matching central record to `directory`; the directory then goes
 * behind the data, closed by the end record that says where it starts. The little-endian helpers
 * write the numeric fields, so the order and width of their calls are the file format.
 */
#include "cli/zip_writer.h"

#include <algorithm>
#include <cstdint>
#include <zlib.h>

namespace {

// A fixed stamp (2026-12-01 00:00) keeps the archive the same from run to run.
constexpr std::uint16_t kDosTime = 0;
// Packed as years since 1980 from bit 9, the month from bit 5 and the day in the low five bits.
constexpr std::uint16_t kDosDate = ((2026 - 1980) << 9) | (12 << 5) | 1;

void u16(std::string& out, std::uint32_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}

void u32(std::string& out, std::uint32_t v)
{
    u16(out, v & 0xffff);
    u16(out, v >> 16);
}

} // namespace

std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      const std::vector<std::string>& programs)
{
    std::string archive, directory;
    for (const auto& [name, bytes] : entries) {
        const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
        // Taken before the local header is appended, because the central record must point at the
        // header's first byte.
        const auto offset = std::uint32_t(archive.size());
        const auto size = std::uint32_t(bytes.size());

        u32(archive, 0x04034b50);
        u16(archive, 10); // version needed: 1.0
        u16(archive, 0);  // flags
        u16(archive, 0);  // stored
        u16(archive, kDosTime);
        u16(archive, kDosDate);
        u32(archive, crc);
        // Compressed and uncompressed size, equal because the bytes are stored as they are.
        u32(archive, size);
        u32(archive, size);
        u16(archive, std::uint32_t(name.size()));
        u16(archive, 0);
        archive += name;
        archive += bytes;

        u32(directory, 0x02014b50);
        u16(directory, 0x031e); // made by: Unix, 3.0
        u16(directory, 10);
        u16(directory, 0);
        u16(directory, 0);
        u16(directory, kDosTime);
        u16(directory, kDosDate);
        u32(directory, crc);
        u32(directory, size);
        u32(directory, size);
        u16(directory, std::uint32_t(name.size()));
        u16(directory, 0); // extra
        u16(directory, 0); // comment
        u16(directory, 0); // disk
        u16(directory, 0); // internal attributes
        const bool program = std::find(programs.begin(), programs.end(), name) != programs.end();
        // The upper half of the external attributes holds the Unix mode, which readers heed
        // because "made by" names Unix.
        u32(directory, (program ? 0100755u : 0100644u) << 16);
        u32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended, or it would point past it.
    const auto directoryOffset = std::uint32_t(archive.size());
    archive += directory;
    u32(archive, 0x06054b50);
    u16(archive, 0);
    u16(archive, 0);
    u16(archive, std::uint32_t(entries.size()));
    u16(archive, std::uint32_t(entries.size()));
    u32(archive, std::uint32_t(directory.size()));
    u32(archive, directoryOffset);
    u16(archive, 0);
    return archive;
}
