#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

namespace kawarin::platform {

/// The largest list file a memo takes (32 MiB); a larger one is refused before it is read, so
/// the window stays responsive and memory stays bounded.
inline constexpr size_t memoLimit = size_t{32} << 20;

/// Reads the list file at `path` whole, read-only, and returns the text a memo shows for it:
/// UTF-8, every line break as "\n", the final break kept, ending at the first NUL character.
/// Throws PlatformError "ファイル <path> は開けません" when the file cannot be opened or read and
/// "文字列の大きさが メモ の制限を越えました" when it is larger than `limit`; a failed read returns
/// nothing of the file.
std::string readListFile(const QString& path, size_t limit = memoLimit);

/// The text a memo shows for a list file's bytes (their encoding recognised and decoded).
std::string listFileText(std::string_view bytes);

}  // namespace kawarin::platform
