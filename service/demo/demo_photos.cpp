/*
 * Serves demo pictures as PNG bytes, looked up by a version string hashed from what each is drawn
 * from. The table of versions is built once and gains no entries later, so lookups take no lock; a
 * mutex in each entry guards the drawing of its bytes.
 */
#include "demo/demo_photos.h"

#include "access/sha256.h"
#include "demo/fabric_art.h"
#include "demo/png_writer.h"

#include <map>
#include <mutex>

namespace {

struct Drawing
{
    DemoPhoto photo;
    std::mutex mutex; // held while it is drawn
    std::shared_ptr<const std::string> bytes;
};

using Drawings = std::map<std::string, Drawing, std::less<>>;

// Every demo picture by version, listed on first use; each is drawn when first asked for.
Drawings& drawings()
{
    static Drawings table = [] {
        Drawings made;
        // The entry is created in place by `[]`, since a Drawing holds a mutex and cannot be
        // copied or moved.
        for (auto& photo : demoDrawings()) made[demoPhotoVersion(photo)].photo = std::move(photo);
        return made;
    }();
    return table;
}

} // namespace

std::string demoPhotoVersion(const DemoPhoto& photo)
{
    std::string recipe = "fabric " + std::to_string(kFabricArtRevision) + " " + std::to_string(int(photo.pattern)) +
                         " " + std::to_string(photo.seed) + " " + std::to_string(kFabricWidth) + "x" +
                         std::to_string(kFabricHeight);
    // Colours are joined in list order, so the same colours rearranged give another version.
    for (const auto colour : photo.colours) recipe += " " + std::to_string(colour);
    return toHex(sha256(recipe)).substr(0, 12);
}

std::shared_ptr<const std::string> demoPhotoBytes(std::string_view version)
{
    auto& table = drawings();
    const auto found = table.find(version);
    if (found == table.end()) return nullptr;
    auto& drawing = found->second;
    const std::lock_guard lock(drawing.mutex);
    if (!drawing.bytes) {
        const auto& photo = drawing.photo;
        drawing.bytes = std::make_shared<const std::string>(encodePng(renderFabric(photo.pattern, photo.colours, photo.seed)));
    }
    return drawing.bytes;
}
