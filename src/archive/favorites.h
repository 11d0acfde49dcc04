// The favorites (forum 4): adding the shown topic from the viewer's text and
// deleting one, with the index renumbered and the store packed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

// Names the favorites files are created under; lookups ignore case.
inline constexpr std::string_view kFavoritesIndexName = "Forum4.idx";
inline constexpr std::string_view kFavoritesStoreName = "Forum4.dat";

// Adds viewerText (the viewer's whole text) as a new favorite. selectedRecord is
// the selected topic record, "" when no row is selected. Nothing happens (false)
// for an empty text, for a favorite (forum 4) or when a file cannot be written;
// true means "Favorite Added!". Both files are replaced atomically, store first,
// so that a failure leaves every existing favorite as it was.
bool AddFavorite(const std::string& folder, std::string_view viewerText, std::string_view selectedRecord);

// Whether the delete command may run: the favorites index holds a line, the
// viewer holds text and the selected record is a favorite.
bool CanDeleteFavorite(const std::string& folder, std::string_view viewerText, std::string_view selectedRecord);

// Removes the favorite whose field 4 reads n, renumbers the rest 0, 1, 2, ...
// and packs their texts at the front of the store. Deleting the only favorite
// removes both files. True means "Favorite Deleted!"; false when no favorite
// has that number or a file cannot be written (then nothing changed).
bool DeleteFavorite(const std::string& folder, int64_t n);

}  // namespace mirt
