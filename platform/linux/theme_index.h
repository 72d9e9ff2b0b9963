// The index of a freedesktop icon or sound theme ("index.theme"), and the desktop's own choice
// of theme. Reading takes whatever bytes the file held: garbage gives an index with fewer
// folders, never a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardle::linux_source {

struct ThemeDirectory {
    enum class Type { Fixed, Scalable, Threshold };
    std::string path;  // relative to the theme's folder, without ".." or a leading slash
    Type type = Type::Threshold;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    int scale = 1;
    std::string outputProfile;  // sound themes: "stereo", "5.1", ...

    // Whether the folder holds icons drawn for this size, and how far it is from it.
    bool matchesSize(int wanted) const;
    int sizeDistance(int wanted) const;
};

struct ThemeIndex {
    std::vector<std::string> inherits;
    std::vector<ThemeDirectory> directories;
};

// The "Icon Theme" or "Sound Theme" group of an index file.
std::optional<ThemeIndex> parseThemeIndex(std::string_view text);

// The folders that hold data files, most important first: $XDG_DATA_HOME, then $XDG_DATA_DIRS.
std::vector<std::string> standardDataDirs();

// A text setting of the desktop (GSettings), when its schema is installed.
std::optional<std::string> desktopSetting(const char* schema, const char* key);

// The chain of the theme named, or without a name of the desktop's setting (GSettings schema
// and key), or without one of the fallback.
std::vector<std::pair<std::string, ThemeIndex>> configuredThemeChain(
    const std::vector<std::string>& dataDirs, const std::string& kind, const std::string& theme,
    const char* schema, const char* key, const std::string& fallback);

// Every theme to search, in order: the named one, the ones it inherits from (each index read
// from the first data folder that has the theme), and last the fallback theme.
std::vector<std::pair<std::string, ThemeIndex>> themeChain(const std::vector<std::string>& dataDirs,
                                                           const std::string& kind,
                                                           const std::string& theme,
                                                           const std::string& fallback);

// The first existing file "NAME.EXT" in folder, for the extensions in order.
std::optional<std::string> findWithExtension(const std::string& folder, const std::string& name,
                                             const std::vector<const char*>& extensions);

}  // namespace vardle::linux_source
