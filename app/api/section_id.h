#pragma once

#include <QtGlobal>

#include <functional>

// A workspace section's identity: its number, kept in page keys, object names and tour
// progress. The type names no sections: each folder declares the ids of the sections it
// registers beside their registration, so a new section never edits this file.
enum class SectionId : int {};

[[nodiscard]] constexpr int sectionNumber(SectionId id)
{
    return static_cast<int>(id);
}

template <>
struct std::hash<SectionId>
{
    std::size_t operator()(SectionId id) const noexcept { return std::hash<int>()(sectionNumber(id)); }
};
